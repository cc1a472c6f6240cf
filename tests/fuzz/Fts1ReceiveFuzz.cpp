// An FTS-0001 sender that sends anything at any pace: the receiver takes it without fault, answers
// only with "C", ACK and NAK, calls no file complete that does not hold the announced size, and
// ends within its retry limits once the line goes quiet.
//
// Input: chunks of a control byte and up to 63 line bytes. The low six bits of the control byte
// count the bytes; the high two say how long the line then stays quiet (not, 1 s, 3 s, 11 s).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/io/MemStreams.h"
#include "core/threads/Ticks.h"
#include "protocols/FTS1.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/ports/MemoryPort.h"

namespace {

constexpr uint32_t QuietTicks[4] = {0, 20, 60, 220};

// Lets the packet checks pass, so that the password is asked for too.
class TAnswers : public TProtocolEvents {
public:
    void LogFile(TBaseProtocol& protocol, TProtocolEvent event) override {
        if (event == TProtocolEvent::CheckRemoteAddress) protocol.EventText.clear();
        if (event == TProtocolEvent::PacketPassword) protocol.EventText = "accepted";
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The same clock for every run: timers depend on nothing but the input.
    TickCounter = 1000;
    TMemoryPort port;
    const auto protocol = CreateFTS1Protocol(port);
    TAnswers answers;
    protocol->LogFile = &answers;
    auto accept = [](TBaseProtocol& p) {
        p.RxBatch->Stream = std::make_unique<TxMemoryStream>();
        return TAcceptAnswer::Accept;
    };
    auto finish = [](TBaseProtocol& p, TReceiveDisposition d) {
        TBatch& rx = *p.RxBatch;
        const auto* stream = dynamic_cast<const TxMemoryStream*>(rx.Stream.get());
        const int64_t got = stream ? stream->Size() : 0;
        FuzzCheck(got <= static_cast<int64_t>(rx.Size), "no more data than announced");
        FuzzCheck(d != TReceiveDisposition::Complete || got == static_cast<int64_t>(rx.Size),
                  "a complete file holds the announced size");
        rx.Stream.reset();
        rx.Clear();
    };
    protocol->Start(accept, finish, nullptr, nullptr);

    bool ended = protocol->NextStep();
    for (size_t at = 0; !ended && at < size;) {
        const uint8_t control = data[at++];
        const size_t n = std::min<size_t>(control & 0x3F, size - at);
        port.Feed(std::string_view(reinterpret_cast<const char*>(data + at), n));
        at += n;
        ended = protocol->NextStep();
        if (const uint32_t quiet = QuietTicks[control >> 6]; quiet != 0 && !ended) {
            TickCounter += quiet;
            ended = protocol->NextStep();
        }
    }
    // Twenty-one calls for a header or eleven NAKs at most, each a few seconds apart.
    for (int i = 0; i < 200 && !ended; ++i) {
        TickCounter += 220;
        ended = protocol->NextStep();
    }
    FuzzCheck(ended, "the pass ends once the line goes quiet");
    FuzzCheck(port.TakeOutput().find_first_not_of(std::string{fts1::WantCrc, fts1::ACK, fts1::NAK}) ==
                  std::string::npos,
              "the receiver sends only C, ACK and NAK");
    FuzzCheck(protocol->NoRxFile(), "no file is left open");
    return 0;
}
