// The transfer protocol of a session: created for the agreed protocol, run through one or two
// batches, and the session ended with its binary log record and the choice of the end state.

#include "config/nodelist/NodeOverrides.h"
#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "core/text/GlobalFail.h"
#include "core/text/TimeUtil.h"
#include "engine/line/MlrThr.h"
#include "engine/remote/RemoteIdentity.h"
#include "engine/session/BinaryLog.h"
#include "engine/session/ProtocolFactory.h"
#include "engine/traffic/LineTraffic.h"
#include "protocols/binkp/BinkP.h"

namespace {

using enum TMailerState;

constexpr uint32_t BinkpDialupTimeoutSecs = 60;
constexpr uint32_t BinkpIpTimeoutSecs = 360;
// A BinkP caller sends its addresses in its first frames; one that has not after this long only
// holds an incoming slot of the daemon.
constexpr uint32_t BinkpAddressTimeoutSecs = 30;

// Depends on the order of TMailerState: after a batch that is not the last, the next enumerator
// must be the start state of the following batch. Inserting a state between them changes the flow.
TMailerState After(TMailerState state) {
    return static_cast<TMailerState>(static_cast<uint8_t>(state) + 1);
}

std::vector<std::string> StationLines(TMailerThread& line) {
    TRemoteData& r = line.Session().Remote;
    if (!r.Station) LoadStationData(line);
    return {r.Station->Strings.begin(), r.Station->Strings.end()};
}

} // namespace

void TMailerThread::StartProtocol() {
    TMailerThreadInitData& s = *session_;
    TWzSession& wz = s.Wz;
    const bool calling = s.Poll != nullptr;
    // Cleared here and set again in msWZOK, so a session that leaves early through msFinishWZ
    // counts as incomplete.
    wz.SessionComplete = false;
    // From here on the protocol reads the port itself, and bytes taken by the input watch would be
    // missing from its stream.
    s.WatchInput = false;
    SetPriority(plat::ThreadPriority::Normal);
    // Stamped anew, so the duration in the binary log runs from the start of the transfer and
    // leaves out the handshake.
    s.SessionStart = UnixTimeUtc();
    if (protCore_ == ProtCoreBinkP) {
        s.SessionType = SessionTypeBinkP;
    } else if (!wz.HandshakeTimeLogged) {
        wz.HandshakeTimeLogged = true;
        Log(4, Format("Handshake time - %d seconds", static_cast<int64_t>(s.SessionStart) - s.ConnectTime));
    }
    s.CarrierChangeState = msNone;
    ClearSessionTimer();
    ClearPublicTimer();
    std::optional<TProtocolId> id = SessionProtocolId(s.SessionType, wz.Chosen);
    // With no common protocol or no port, the session goes to its end without a protocol object,
    // which FinishSession allows for.
    if (!id || !port_) {
        Log(0, "No compatible protocols - disconnecting");
        nextState_ = msFinishWZ;
        return;
    }
    bool zmodemFamily = false;
    s.Protocol = CreateTransferProtocol(*id, *port_, zmodemFamily);
    TBaseProtocol& p = *s.Protocol;
    TSessionTraffic& traffic = Traffic();
    if (zmodemFamily) traffic.Remote.DummyWanted = !wz.Offer.DummyDisabled;
    Log(4, Format("Establishing %s transfer protocol", std::string(p.Name())));
    SetDisplayString(TDisplayString::Protocol, std::string(p.Name()));
    if (*id == TProtocolId::BinkP) p.ProtocolTimeout = dialup_ ? BinkpDialupTimeoutSecs : BinkpIpTimeoutSecs;
    // Limited to incoming sessions that are not dial-up; a caller or a dial-up line keeps the
    // protocol's own address timeout.
    if (auto* binkp = dynamic_cast<TBinkP*>(&p); binkp && !dialup_ && !calling)
        binkp->AddressTimeout = BinkpAddressTimeoutSecs;
    ShareRemoteWithTraffic();
    // The protocol is handed the address of the session's traffic object, so that object has to
    // outlive it.
    p.LogFile = &traffic;
    p.LineSpeed = s.ConnectSpeed;
    p.StationLines = StationLines(*this);
    p.Originator = calling;
    MarkDisplayChanged();
    if (calling) {
        std::optional<TFidoAddress> called = CalledAddress(*this);
        std::optional<std::string> nodes = eventProcessor_->StringAtom(AtomTransmitCramDisabled);
        // A caller turns CRAM off for nodes matching the configured masks, and an answering line
        // does so by a single switch for all callers.
        if (called && nodes && AddrMatchesMaskList(*called, *nodes)) p.CramDisabled = true;
        // Only BinkP has a challenge: the handshakes of the other sessions carry the password.
        if (*id == TProtocolId::BinkP && called && NodeRequiresCram(*called)) {
            p.CramRequired = true;
            Logf(4, "Node %s requires CRAM-MD5: its password is never sent in clear", FidoAddrStr(*called));
        }
    } else if (eventProcessor_->BoolAtom(AtomAcceptCramDisabled).value_or(false)) {
        p.CramDisabled = true;
    }
    // In a one-way session the caller sends batch 1 and then receives batch 2, while the answering
    // side starts by receiving batch 2 and then sends batch 3. The two sides are therefore in
    // opposite directions at each step.
    if (p.IsBiDir())
        nextState_ = msBiDirStartBatch1;
    else
        nextState_ = calling ? msOneWayStartTxBatch1 : msOneWayStartRxBatch2;
}

void TMailerThread::StartBatch(bool receive, bool send) {
    TMailerThreadInitData& s = *session_;
    TSessionTraffic& traffic = Traffic();
    // The outgoing set is built only when nothing is queued or done yet, so a later batch does not
    // collect files already handled. It also needs the remote's addresses, and FTS-0001 sessions
    // are left out.
    if (traffic.SendQueue.Count() == 0 && traffic.DoneList.Count() == 0 && s.RemoteAddrs &&
        s.RemoteAddrs->Count() > 0 && s.SessionType != SessionTypeFts1) {
        ShareRemoteWithTraffic();
        traffic.BuildOutgoingSet(s.Protocol.get());
    }
    // A direction that is not wanted keeps its callbacks empty, and this is how the protocol is
    // told what the batch may do. The callbacks hold a reference to the traffic object, which must
    // stay alive while the batch runs.
    TAcceptFileFn accept;
    TFinishReceiveFn finishReceive;
    TGetNextFileFn getNext;
    TFinishSendFn finishSend;
    if (receive) {
        accept = [&traffic](TBaseProtocol& p) { return traffic.AcceptFile(p); };
        finishReceive = [&traffic](TBaseProtocol& p, TReceiveDisposition d) { traffic.FinishRece(p, d); };
    }
    if (send) {
        getNext = [&traffic](TBaseProtocol& p) { traffic.GetNextFile(p); };
        finishSend = [&traffic](TBaseProtocol& p, TSendDisposition d) { traffic.FinishSend(p, d); };
    }
    s.Protocol->Start(accept, finishReceive, getNext, finishSend);
}

void TMailerThread::RunBatch() {
    TMailerThreadInitData& s = *session_;
    TBaseProtocol& p = *s.Protocol;
    // The request is passed on once and cleared, so it does not carry over to a later file or
    // step.
    if (s.RefuseRequested) {
        p.RefuseRequest = true;
        s.RefuseRequested = false;
    }
    if (s.SkipRequested) {
        p.SkipRequest = true;
        s.SkipRequested = false;
    }
    // While the protocol has more to do, the state is left alone and the batch goes on at the next
    // call.
    if (!p.NextStep()) return;
    const bool calling = s.Poll != nullptr;
    if (p.Result != TProtocolResult::Ok) {
        nextState_ = msFinishWZ;
        return;
    }
    TMailerState state = currentState_;
    // BinkP is finished after one batch although it starts in msBiDirStartBatch1. Another two-way
    // protocol goes through msBiDirBatch1 and msBiDirBatch2, and a one-way caller is done once it
    // has received batch 2.
    if (p.Id == TProtocolId::BinkP || (state == msOneWayRxBatch2 && calling) || state == msBiDirBatch2) {
        nextState_ = msWZOK;
    } else if (state == msOneWayTxBatch3) {
        if (calling) GlobalFail("Batch  765 ???");
        nextState_ = msWZOK;
    } else {
        nextState_ = After(state);
        ++p.PassCount;
    }
}

// Closes a session whether it completed, failed or never had a protocol. The binary record comes
// first, then the protocol object is released, and the end state is chosen from what is known of
// the remote.
void TMailerThread::FinishSession() {
    TMailerThreadInitData& s = *session_;
    TWzSession& wz = s.Wz;
    TRemoteData& r = s.Remote;
    const bool calling = s.Poll != nullptr;
    // Without a main address there is nothing to name in the record, so such a session leaves no
    // entry.
    if (r.MainAddrKnown) {
        TBinaryLogRecord rec;
        rec.Remote = s.RemoteMainAddr;
        rec.Start = s.SessionStart;
        rec.Duration = UnixTimeUtc() - s.SessionStart;
        if (s.Traffic) {
            const TSessionTraffic& traffic = s.Traffic->Traffic;
            rec.BytesReceived = static_cast<uint32_t>(traffic.BytesReceived);
            rec.BytesSent = static_cast<uint32_t>(traffic.BytesSent);
            rec.FilesReceived = traffic.FilesReceived;
            rec.FilesSent = traffic.FilesSent;
        }
        // A completed, password-protected call that we placed gives 2 + 4 + 8 = 14; an answered
        // one that broke off unprotected gives 1.
        rec.Flags = static_cast<uint16_t>((calling ? BinLogCalled : BinLogAnswered) |
                                          (wz.SessionComplete ? BinLogCompleted : 0) |
                                          (r.Protected ? BinLogSecure : 0));
        if (!WriteBinaryLogRecord(rec)) (void)LogThreadError();
    }
    // A WaZoo session has logged this already in ParseYooHoo.
    if (s.SessionType != SessionTypeWaZoo) LogRemoteInfo(*this);
    PostMainMsgLine(WM_CLEAR_TERMINALS, this);
    // The result text lives in the protocol, so it is logged before the object is destroyed below.
    if (!wz.SessionComplete && s.Protocol) Log(4, std::string(ProtocolResultText(s.Protocol->Result)));
    s.Protocol.reset();
    RemoveLinkLayer();
    if (dialup_) SetPriority(plat::ThreadPriority::BelowNormal);
    std::optional<TFidoAddress> called = CalledAddress(*this);
    // The order matters: completion wins over the rest, then a remote that gave no address, then a
    // call that reached a node other than the dialled one. What remains is a plain abort.
    if (wz.SessionComplete)
        nextState_ = msSE_OK;
    else if (!r.InfoLogged && (!s.RemoteAddrs || s.RemoteAddrs->Count() == 0))
        nextState_ = ms_NoValidAddr;
    else if (calling && called && (!s.RemoteAddrs || !s.RemoteAddrs->HasAddr(*called)))
        nextState_ = ms_WrongOutDial;
    else
        nextState_ = msSE_SessionAborted;
}
