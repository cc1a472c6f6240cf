/*
 * Turns a protocol event into its log line and judges the answer to a password question. The line
 * is built from the batch positions or from EventText as they stand at the call, so it has to be
 * asked for while the event is being reported, before the protocol moves on or releases its
 * batches.
 */
#include "protocols/ProtocolEvents.h"

#include "core/text/xText.h"
#include "protocols/Protocol.h"
#include "protocols/RemoteText.h"

namespace {

std::string Num(uint32_t v) {
    return Format("%d", v);
}

} // namespace

std::string ProtocolEventLogText(const TBaseProtocol& p, TProtocolEvent event) {
    // A one-way pass has just one batch and a finished one has none, so a missing batch is logged
    // as 0.
    const TBatch* rx = p.RxBatch.get();
    const TBatch* tx = p.TxBatch.get();
    switch (event) {
    case TProtocolEvent::BadPacket:
        return Format("Bad packet at %s (newblklen=%s)", Num(rx ? rx->Position : 0),
                      Num(rx ? rx->BlockSize : 0));
    case TProtocolEvent::BadEof:
        return Format("Bad EOF at %s", Num(rx ? rx->Position : 0));
    case TProtocolEvent::BlockCrcError:
        return "Block CRC error";
    case TProtocolEvent::TransmittingFrom:
        return Format("Transmitting from offset %s", Num(tx ? tx->Position : 0));
    case TProtocolEvent::ResendingFrom:
        return Format("Resending from offset %s (newblklen=%s)", Num(tx ? tx->Position : 0),
                      Num(tx ? tx->BlockSize : 0));
    case TProtocolEvent::SendEndOfBatch:
        return "SEND: End of batch";
    case TProtocolEvent::ReceiveEndOfBatch:
        return "RECE: End of batch";
    case TProtocolEvent::TransferComplete:
        return Format("%s transfer protocol complete", p.Name());
    case TProtocolEvent::RemoteError:
        return "Err: " + EscapeRemoteText(p.EventText);
    case TProtocolEvent::UnrecognisedFrame:
        return "Unrec: " + EscapeRemoteText(p.EventText);
    case TProtocolEvent::DetailLevel3:
    case TProtocolEvent::DetailLevel16:
    case TProtocolEvent::DetailLevel18:
        return EscapeRemoteText(p.EventText);
    case TProtocolEvent::ProtocolTimeout:
        return "Protocol time-out";
    case TProtocolEvent::NakReceived:
        return "NAK received";
    case TProtocolEvent::InvalidBlockHeader:
        return "Invalid block header";
    default:
        return {};
    }
}

// The whole answer must match: the word, or a string of exactly one CheckAllAkasBusy character. An
// empty answer does not refuse.
bool PasswordAnswerRefuses(const std::string& answer) {
    return answer == BadPasswordAnswer || answer == std::string(1, CheckAllAkasBusy);
}
