/*
 * Plays the application's part for an FTS-0001 receiver. Start hands the protocol two callbacks:
 * one opens a stream for an offered file, the other copies the finished file into Files. The event
 * log notes each event and answers the address and password checks.
 */
#include "tests/protocols/Fts1Fixture.h"

#include "core/io/MemStreams.h"
#include "core/text/TimeUtil.h"

void TRecordingEvents::LogFile(TBaseProtocol& protocol, TProtocolEvent event) {
    // Recorded before the answer overwrites EventText, so TextOf gives what the protocol reported.
    Events.emplace_back(event, protocol.EventText);
    if (event == TProtocolEvent::CheckRemoteAddress) protocol.EventText = AddressAnswer;
    if (event == TProtocolEvent::PacketPassword) protocol.EventText = PasswordAnswer;
}

std::string TRecordingEvents::TextOf(TProtocolEvent event) const {
    for (const auto& [e, text] : Events)
        if (e == event) return text;
    return "-";
}

TFts1Receiver::TFts1Receiver() : TFts1Receiver(MakeSocketPairPort()) {}

TFts1Receiver::TFts1Receiver(TSocketPairPort line)
    : Line(std::move(line)), Protocol(CreateFTS1Protocol(*Line.Port)) {
    Protocol->LogFile = &Events;
}

void TFts1Receiver::Start() {
    auto accept = [this](TBaseProtocol& p) {
        p.RxBatch->Stream = MakeStream(p.RxBatch->FileName, "");
        p.RxBatch->StartTime = UnixTimeUtc();
        return TAcceptAnswer::Accept;
    };
    auto finish = [this](TBaseProtocol& p, TReceiveDisposition d) {
        TBatch& rx = *p.RxBatch;
        TReceivedFile file;
        // The cast throws std::bad_cast unless MakeStream gave a TxMemoryStream.
        auto& stream = dynamic_cast<TxMemoryStream&>(*rx.Stream);
        file.Data.assign(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.Size()));
        file.FileTime = rx.FileTime;
        file.Disposition = d;
        // Clear below empties the name, so it is taken first.
        Files.emplace_back(rx.FileName, std::move(file));
        rx.Stream.reset();
        rx.Clear();
    };
    Protocol->Start(accept, finish, nullptr, nullptr);
}
