/*
 * Connects a session to its transfer protocol, which gets four callbacks for choosing, accepting
 * and finishing files and reports its events back to this object. The events become log lines or
 * session state, and handshake matters are passed on to Identity if it is set. While a protocol
 * runs, CheckCPS compares the current rates with the configured minimums and cancels the session
 * through the host; CpsHit then turns further checks into no-ops. The callbacks hold a plain
 * pointer to this object, so it must outlive the protocol's use of them.
 */
#include "engine/traffic/SessionTraffic.h"

#include <mutex>

#include "config/inbound/BadWazoo.h"
#include "config/ini/MemVorIni.h"
#include "config/records/CfgContainer.h"
#include "config/records/CfgLock.h"
#include "core/text/Format.h"
#include "core/text/GlobalFail.h"
#include "core/text/NumUtil.h"
#include "engine/traffic/PostProcessors.h"
#include "protocols/RemoteText.h"

namespace {

// A missing configuration or missing request data counts as not disabled.
bool FreqsDisabledInConfig() {
    TCfgLock lock;
    return CfgExists() && Cfg().FreqData && (Cfg().FreqData->Flags & FreqDisabled) != 0;
}

std::string BatchBytes(const TBatch* batch, bool blockSize = false) {
    if (!batch) return "*NULL*";
    return IntToStrSep(blockSize ? batch->BlockSize : batch->Position);
}

} // namespace

TSessionTraffic::TSessionTraffic(TTrafficHost& host) : host_(host) {
    // Exact comparison is enough, as the send code upper-cases a path both when adding it and when
    // looking it up.
    FailedNames.IgnoreCase = false;
    // The presence of the atom disables requests, even if its text is empty. This is read once, so
    // a later change of configuration does not alter the value set here.
    RequestsAcceptable = !FreqsDisabledInConfig() && !host_.AtomText(AtomAcceptFreqDisable);
}

TSessionTraffic::~TSessionTraffic() {
    if (!entry_) return;
    // The protocol went without finishing the file: what arrived stays for the next session
    // when the data file still holds what the list says, as at any other cut.
    TBWZColl* list = BWZList();
    if (!list) return;
    // TossBwzStore tests InUse under this same lock, so the entry is handed back under it too.
    auto lock = list->Locked();
    entry_->InUse = false;
}

void TSessionTraffic::StartProtocol(TBaseProtocol& protocol) {
    // Set before Start so that events raised while starting already have a receiver.
    protocol.LogFile = this;
    protocol.Start([this](TBaseProtocol& p) { return AcceptFile(p); },
                   [this](TBaseProtocol& p, TReceiveDisposition d) { FinishRece(p, d); },
                   [this](TBaseProtocol& p) { GetNextFile(p); },
                   [this](TBaseProtocol& p, TSendDisposition d) { FinishSend(p, d); });
}

void TSessionTraffic::RunDeferredPostProcessors() {
    std::vector<std::string> names = std::move(DeferredNames);
    // A moved-from vector has no guaranteed content; clearing it makes sure that a second call
    // finds no names and runs nothing.
    DeferredNames.clear();
    ::RunDeferredPostProcessors(names, host_.RemoteMain(), host_.Logger());
}

// Makes two tests in turn, first against a minimum in characters per second, then against a share
// of the line speed. One slow direction is enough to end the session, even if the other is fast.
void TSessionTraffic::CheckCPS(TBaseProtocol& protocol) {
    if (CpsHit) return;
    const std::shared_ptr<const TMemVorIni> ini = MemVorIni();
    const uint32_t now = host_.Now();
    auto cpsOf = [&](const TBatch* batch) {
        // -1 marks a direction with no file open; the tests for >= 0 below keep it from counting
        // as slow.
        return batch && batch->Stream ? BatchCPS(*batch, 0, now, ini->CPS_MinSecs, ini->CPS_MinBytes) : -1;
    };
    const int32_t rx = cpsOf(protocol.RxBatch.get());
    const int32_t tx = cpsOf(protocol.TxBatch.get());
    if (rx < 0 && tx < 0) return;
    // Who called decides which limits apply, and they apply to both directions: on an outgoing
    // call the transmit minimum is also used for what is received.
    const bool outgoing = host_.Outgoing();
    bool hit = false;
    // No minimum set means no check.
    if (std::optional<int32_t> minimum = host_.AtomInt(outgoing ? AtomTransmitCpsMin : AtomAcceptCpsMin)) {
        const bool rxLow = rx >= 0 && rx < *minimum;
        const bool txLow = tx >= 0 && tx < *minimum;
        if (rxLow && txLow)
            host_.Log(0, Format("RX/TX CPS too low (%d/%d), should be at least %d - disconnecting", rx, tx,
                                *minimum));
        else if (rxLow)
            host_.Log(0, Format("RX CPS too low (%d), should be at least %d - disconnecting", rx, *minimum));
        else if (txLow)
            host_.Log(0, Format("TX CPS too low (%d), should be at least %d - disconnecting", tx, *minimum));
        hit = rxLow || txLow;
    }
    const int64_t speed = host_.ConnectSpeed();
    // Skipped after a first hit, so one reason is logged, and skipped at unknown speed, which
    // would also mean a division by zero in the texts.
    if (!hit && speed > 0) {
        if (std::optional<int32_t> efficiency =
                host_.AtomInt(outgoing ? AtomTransmitEfficiencyMin : AtomAcceptEfficiencyMin)) {
            const int64_t e = *efficiency;
            // 800 is 8 bits per character times 100 percent, which avoids a rounding division. At
            // 33600 BPS and 50 percent the bound is 1680000: 2000 CPS gives 1600000 and is low,
            // 2100 CPS gives exactly 1680000 and passes. The 64-bit product matters, since 32 bits
            // would overflow above 2684354 CPS.
            auto low = [&](int32_t v) { return v >= 0 && int64_t{v} * 800 < e * speed; };
            auto part = [&](int32_t v) {
                // The division rounds down: 2000 CPS at 33600 BPS is shown as 47% (16000 of 33600
                // BPS).
                return Format("%d%% (%d of %d BPS)", int64_t{v} * 800 / speed, int64_t{v} * 8, speed);
            };
            const std::string wanted = Format("%d%% (%d of %d BPS)", e, e * speed / 100, speed);
            const bool rxLow = low(rx), txLow = low(tx);
            if (rxLow && txLow)
                host_.Log(0,
                          Format("RX/TX Efficiency %s / %s is too low, should be at least %s - disconnecting",
                                 part(rx), part(tx), wanted));
            else if (rxLow)
                host_.Log(0, Format("RX Efficiency %s is too low, should be at least %s - disconnecting",
                                    part(rx), wanted));
            else if (txLow)
                host_.Log(0, Format("TX Efficiency %s is too low, should be at least %s - disconnecting",
                                    part(tx), wanted));
            hit = rxLow || txLow;
        }
    }
    if (!hit) return;
    // Set before cancelling, so that a check made during the cancellation returns at once.
    CpsHit = true;
    host_.CancelSession();
}

// Texts that come with an event pass through EscapeRemoteText before they are logged or stored
// here. A missing batch is shown as *NULL*, so an event may arrive before a batch exists.
void TSessionTraffic::LogFile(TBaseProtocol& protocol, TProtocolEvent event) {
    const TBatch* rx = protocol.RxBatch.get();
    const TBatch* tx = protocol.TxBatch.get();
    switch (event) {
    case TProtocolEvent::BadPacket:
        host_.Log(15, Format("Bad packet at %s (newblklen=%s)", BatchBytes(rx), BatchBytes(rx, true)));
        break;
    case TProtocolEvent::BadEof:
        host_.Log(15, Format("Bad EOF at %s", BatchBytes(rx)));
        break;
    case TProtocolEvent::BlockCrcError:
        host_.Log(15, "Block CRC error");
        break;
    case TProtocolEvent::TransmittingFrom:
        host_.Log(4, Format("Transmitting from offset %s", BatchBytes(tx)));
        break;
    case TProtocolEvent::ResendingFrom:
        host_.Log(15,
                  Format("Resending from offset %s (newblklen=%s)", BatchBytes(tx), BatchBytes(tx, true)));
        break;
    case TProtocolEvent::SendEndOfBatch:
    case TProtocolEvent::ReceiveEndOfBatch: {
        const bool send = event == TProtocolEvent::SendEndOfBatch;
        // The two events differ only in which batch they mark, and that batch may be absent.
        if (TBatch* batch = send ? protocol.TxBatch.get() : protocol.RxBatch.get())
            batch->Status = TBatchStatus::EndOfBatch;
        host_.MarkDisplayChanged();
        host_.Log(4, send ? "SEND: End of batch" : "RECE: End of batch");
        break;
    }
    case TProtocolEvent::TransferComplete:
        host_.Log(4, Format("%s transfer protocol complete", protocol.Name()));
        break;
    case TProtocolEvent::InvalidKeyChecksum:
    case TProtocolEvent::LinkKeyOfRemote:
    case TProtocolEvent::SessionKey:
    case TProtocolEvent::FreqState:
    case TProtocolEvent::OurAddresses:
    case TProtocolEvent::CalledNodePassword:
    case TProtocolEvent::RemoteNul:
    case TProtocolEvent::CheckPassword:
    case TProtocolEvent::CheckAddressList:
    case TProtocolEvent::CramUsed:
    case TProtocolEvent::CheckRemoteAddress:
    case TProtocolEvent::PacketPassword:
        if (Identity) Identity->LogFile(protocol, event);
        break;
    case TProtocolEvent::RemoteError:
        // Of the events handled here, this one alone marks the session as failed; an unrecognised
        // frame is just logged.
        SessionFailed = true;
        host_.Log(3, "Err: " + EscapeRemoteText(protocol.EventText));
        break;
    case TProtocolEvent::UnrecognisedFrame:
        host_.Log(3, "Unrec: " + EscapeRemoteText(protocol.EventText));
        break;
    case TProtocolEvent::DetailLevel3:
        host_.Log(3, EscapeRemoteText(protocol.EventText));
        break;
    case TProtocolEvent::DetailLevel16:
        host_.Log(16, EscapeRemoteText(protocol.EventText));
        break;
    case TProtocolEvent::DetailLevel18:
        host_.Log(18, EscapeRemoteText(protocol.EventText));
        break;
    case TProtocolEvent::ProtocolTimeout:
        host_.Log(15, "Protocol time-out");
        break;
    case TProtocolEvent::NakReceived:
        host_.Log(15, "NAK received");
        break;
    case TProtocolEvent::InvalidBlockHeader:
        host_.Log(15, "Invalid block header");
        break;
    case TProtocolEvent::RemoteProgram:
        // Kept even without an Identity handler, because FinishSend passes it to the common log
        // with each file sent.
        RemoteMailer = EscapeRemoteText(protocol.EventText);
        if (Identity) Identity->LogFile(protocol, event);
        host_.MarkDisplayChanged();
        break;
    case TProtocolEvent::RemoteProduct:
        RemoteProduct = EscapeRemoteText(protocol.EventText);
        if (Identity) Identity->LogFile(protocol, event);
        break;
    // A new event type needs a case above, or its first occurrence ends up in GlobalFail.
    default:
        GlobalFail("TMailerThread.LogFile");
    }
}
