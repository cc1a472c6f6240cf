// The session setup: what a session may offer and use, decided once the connection stands.

#include "core/ftn/FidoAddress.h"
#include "core/text/TimeUtil.h"
#include "engine/line/MlrThr.h"
#include "engine/remote/RemoteIdentity.h"
#include "engine/session/SessionRules.h"
#include "engine/traffic/SessionTraffic.h"
#include "lines/DevicePort.h"
#include "lines/NiagaraPort.h"

namespace {

TSetupAtoms ReadSetupAtoms(TLineEventProcessor& events, bool calling) {
    TSetupAtoms atoms;
    atoms.NiagaraDisabled = events.BoolAtom(AtomNiagaraDisabled.For(calling)).value_or(false);
    atoms.HydraDisabled = events.BoolAtom(AtomHydraDisabled.For(calling)).value_or(false);
    atoms.ZmodemDisabled = events.BoolAtom(AtomZmodemDisabled.For(calling)).value_or(false);
    atoms.YooHooDisabled = events.BoolAtom(AtomYooHooDisabled.For(calling)).value_or(false);
    atoms.EmsiDisabled = events.BoolAtom(AtomEmsiDisabled.For(calling)).value_or(false);
    atoms.DummyZDisabled = events.BoolAtom(AtomDummyZDisabled.For(calling)).value_or(false);
    atoms.Fts1Disabled = events.BoolAtom(AtomAcceptFts1Disabled).value_or(false);
    return atoms;
}

} // namespace

bool TMailerThread::SessionSetup() {
    TMailerThreadInitData& s = *session_;
    TRemoteData& r = s.Remote;
    const bool calling = s.Poll != nullptr;
    s.ConnectTime = UnixTimeUtc();
    Log(5, "CONNECT " + DisplayString(TDisplayString::ConnectText));
    // The session's file traffic starts with the connection: the handshakes already ask it
    // what is held for the remote. It takes file requests unless the configuration or atom 19
    // says otherwise.
    r.AcceptFreqs = Traffic().RequestsAcceptable;
    std::optional<TFidoAddress> called = CalledAddress(*this);
    if (calling && called) FindLinkKeyForPoll(*this, *called);
    if (protCore_ == ProtCoreBinkP) return true;
    if (r.HasLinkKey && !dialup_) {
        Log(0, Format("Failed to initiate encrypted session with %s",
                      called ? FidoAddrStr(*called) : std::string()));
        Log(3, "Encrypted sessions are possible on BinkP only");
        nextState_ = TMailerState::msSE_SessionAborted;
        return false;
    }
    std::string nodeFlags = calling ? LineServices().Polls->PollFlags(*s.Poll) : std::string();
    s.Wz.Offer = MakeSessionOffer(calling, dialup_, r.HasLinkKey, ReadSetupAtoms(*eventProcessor_, calling),
                                  nodeFlags);
    const TSessionOffer& offer = s.Wz.Offer;
    // The handshakes go by what the setup allows; EMSI offers its protocols.
    s.EmsiAllowed = offer.Emsi;
    s.YooHooAllowed = offer.YooHoo;
    s.Fts1Allowed = offer.Fts1;
    s.BinkpAllowed = offer.BinkpOverModem;
    r.OfferedCodes = offer.Offered;
    return true;
}
