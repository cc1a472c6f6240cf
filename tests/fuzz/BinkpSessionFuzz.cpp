// A BinkP session whose peer's bytes come from the fuzzer, arriving in pieces: whatever they hold,
// the session ends or waits for more, and never reads past the frames it was given. With a link
// key the peer speaks like a keyed one: from the moment the session decrypts, the rest of the
// input goes on the line encrypted, so that the fuzzer writes the frames of the encrypted part in
// the clear.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/crypto/Des.h"
#include "core/io/MemStreams.h"
#include "core/threads/Ticks.h"
#include "protocols/binkp/BinkP.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/ports/MemoryPort.h"

namespace {

constexpr uint8_t LinkKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// The peer's encryptor: CBC from a zero block, over whole blocks; a short tail stays as it is and
// never completes a block for the session.
void EncryptFrom(std::span<uint8_t> bytes, size_t from) {
    TDesKeySchedule schedule;
    DesSetKey(LinkKey, schedule);
    uint8_t chain[8] = {};
    for (size_t at = from; at + 8 <= bytes.size(); at += 8)
        DesCbcBlock(bytes.data() + at, schedule, chain, TDesDirection::Encrypt);
}

// Takes every file into memory, sends one small file, accepts every check.
class TFuzzEvents : public TProtocolEvents {
public:
    explicit TFuzzEvents(bool keyed) : keyed_(keyed) {}
    void LogFile(TBaseProtocol& protocol, TProtocolEvent event) override {
        switch (event) {
        case TProtocolEvent::OurAddresses:
            protocol.EventText = "2:5020/2";
            break;
        case TProtocolEvent::CalledNodePassword:
            protocol.EventText = " secret";
            break;
        case TProtocolEvent::LinkKeyOfRemote:
        case TProtocolEvent::SessionKey:
            protocol.EventText = keyed_ ? std::string(std::begin(LinkKey), std::end(LinkKey)) : "";
            break;
        case TProtocolEvent::FreqState:
            protocol.EventText = "b";
            break;
        case TProtocolEvent::CheckPassword:
        case TProtocolEvent::CheckAddressList:
            protocol.EventText.clear();
            break;
        default:
            (void)ProtocolEventLogText(protocol, event);
            break;
        }
    }

private:
    bool keyed_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte: the role, the link key, CRAM required.
    const uint8_t flags = data[0];
    TickCounter = 1000;
    TMemoryPort port(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    port.KeepOutput = false;
    // Built afresh in the same place each run: a TBinkP is large, and one from the heap per run
    // costs more than a short session.
    static std::optional<TBinkP> binkp;
    binkp.emplace(port);
    TFuzzEvents events((flags & 2) != 0);
    binkp->LogFile = &events;
    binkp->Originator = (flags & 1) != 0;
    binkp->CramRequired = (flags & 4) != 0;
    bool sent = false;
    binkp->Start(
        [](TBaseProtocol& p) {
            p.RxBatch->Stream = std::make_unique<TxMemoryStream>();
            return TAcceptAnswer::Accept;
        },
        [](TBaseProtocol& p, TReceiveDisposition) { p.RxBatch->Stream.reset(); },
        [&sent](TBaseProtocol& p) {
            if (sent) return;
            sent = true;
            auto stream = std::make_unique<TxMemoryStream>();
            (void)stream->Write("hello", 5);
            (void)stream->Seek(0, TSeekOrigin::Begin);
            p.TxBatch->Stream = std::move(stream);
            (void)p.TxBatch->SetFileName("hello.txt");
            p.TxBatch->Size = 5;
            p.TxBatch->FileTime = 1700000000;
        },
        [](TBaseProtocol& p, TSendDisposition) { p.TxBatch->Stream.reset(); });
    uint32_t seed = flags | 0x100u;
    port.BeforeGet = [&](size_t at) {
        if (!binkp->Decrypting()) return true;
        EncryptFrom(port.Input(), at);
        return false;
    };
    for (int steps = 0; steps < 100000; ++steps) {
        if (binkp->NextStep()) break;
        seed = seed * 1103515245u + 12345u;
        if (!port.Release(1 + (seed >> 16) % 300)) break;
    }
    port.BeforeGet = nullptr;
    std::string text;
    binkp->GetStateText(text);
    FuzzCheck(!text.empty(), "a state text");
    binkp.reset();
    return 0;
}
