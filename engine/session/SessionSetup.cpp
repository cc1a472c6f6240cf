// The session setup: what a session may offer and use, decided once the connection stands.

#include "core/ftn/FidoAddress.h"
#include "core/text/TimeUtil.h"
#include "engine/line/MlrThr.h"
#include "engine/session/SessionRules.h"
#include "lines/DevicePort.h"
#include "lines/NiagaraPort.h"

namespace {

TSetupAtoms ReadSetupAtoms(TLineEventProcessor& events, bool calling) {
    TSetupAtoms atoms;
    atoms.NiagaraDisabled = events.AtomBool(AtomNiagaraDisabled.For(calling), false);
    atoms.HydraDisabled = events.AtomBool(AtomHydraDisabled.For(calling), false);
    atoms.ZmodemDisabled = events.AtomBool(AtomZmodemDisabled.For(calling), false);
    atoms.YooHooDisabled = events.AtomBool(AtomYooHooDisabled.For(calling), false);
    atoms.EmsiDisabled = events.AtomBool(AtomEmsiDisabled.For(calling), false);
    atoms.DummyZDisabled = events.AtomBool(AtomDummyZDisabled.For(calling), false);
    atoms.Fts1Disabled = events.AtomBool(AtomAcceptFts1Disabled, false);
    return atoms;
}

} // namespace

bool TMailerThread::SessionSetup() {
    TMailerThreadInitData& s = *session_;
    TSessionServices& services = SessionServices();
    const bool calling = s.Poll != nullptr;
    s.ConnectTime = UnixTimeUtc();
    Log(5, "CONNECT " + DisplayString(TDisplayString::ConnectText));
    s.Wz.FreqAccepted = !eventProcessor_->AtomBool(AtomAcceptFreqDisable, false);
    s.Wz.Files = services.Traffic->CreateSessionFiles(*this);
    std::optional<TFidoAddress> called = services.Remote->CalledAddress(*this);
    if (calling && called) s.Wz.HaveLinkKey = services.Remote->FindLinkKeyForPoll(*this, *called);
    if (protCore_ == ProtCoreBinkP) return true;
    if (s.Wz.HaveLinkKey && !dialup_) {
        Log(0, Format("Failed to initiate encrypted session with %s",
                      called ? FidoAddrStr(*called) : std::string()));
        Log(3, "Encrypted sessions are possible on BinkP only");
        nextState_ = TMailerState::msSE_SessionAborted;
        return false;
    }
    std::string nodeFlags = calling ? services.Remote->NodeFlagsOfPoll(*this) : std::string();
    s.Wz.Offer = MakeSessionOffer(calling, dialup_, s.Wz.HaveLinkKey,
                                  ReadSetupAtoms(*eventProcessor_, calling), nodeFlags);
    return true;
}
