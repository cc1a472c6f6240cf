// What a ZModem sender puts on the line, received in pieces of any size: the header and subpacket
// reader finds the same frames as over the whole input at once, never takes a subpacket beyond
// the block size, and the ZFILE data parses into a name without "/"; then the receive machine,
// driven step by step by the same input, keeps its position within the announced size and loses
// no file it accepted.
//
// Input: a byte of options (bit 0 direct mode, bit 1 8 KB blocks), four piece sizes, then the
// bytes of the sender.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/io/MemStreams.h"
#include "core/threads/Ticks.h"
#include "protocols/Zmodem.h"
#include "protocols/ZmodemFileInfo.h"
#include "protocols/ZmodemFrames.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/ports/MemoryPort.h"

namespace {

using zm::TFrame;
using zm::TRead;

class TPieceSource : public zm::TByteSource {
public:
    TPieceSource(const std::string& text, std::vector<size_t> pieces)
        : text_(text), pieces_(std::move(pieces)) {}
    bool Next(uint8_t& b) override {
        if (at_ >= limit_) return false;
        b = static_cast<uint8_t>(text_[at_++]);
        return true;
    }
    // Lets the next piece through; false when everything was let through.
    bool Open() {
        if (limit_ >= text_.size()) return false;
        limit_ = std::min(text_.size(), limit_ + pieces_[next_++ % pieces_.size()]);
        return true;
    }

private:
    const std::string& text_;
    std::vector<size_t> pieces_;
    size_t at_ = 0;
    size_t limit_ = 0;
    size_t next_ = 0;
};

struct TFound {
    TRead Read;
    uint8_t Type;
    uint32_t Position;
    std::vector<uint8_t> Data;
    bool operator==(const TFound&) const = default;
};

std::vector<TFound> ReadFrames(const std::string& text, std::vector<size_t> pieces, bool direct,
                               uint32_t maxBlock) {
    TPieceSource source(text, std::move(pieces));
    zm::TReader reader(direct, maxBlock);
    std::vector<TFound> found;
    bool inData = false;
    for (;;) {
        TRead r = inData ? reader.ReadData(source) : reader.ReadHeader(source);
        if (r == TRead::More) {
            if (!source.Open()) break;
            continue;
        }
        TFound f{r, 0, 0, {}};
        if (r == TRead::Header) {
            f.Type = static_cast<uint8_t>(reader.Header().Type);
            f.Position = reader.Header().Position();
            TFrame t = reader.Header().Type;
            inData = t == TFrame::ZDATA || t == TFrame::ZFILE || t == TFrame::ZSINIT;
        } else if (r == TRead::Data) {
            FuzzCheck(reader.DataLength() <= maxBlock, "a subpacket within the block size");
            f.Data = reader.DataBytes();
            auto info = zm::ParseFileInfo(f.Data.data(), f.Data.size(), 1);
            FuzzCheck(info.Name.size() <= 254 && info.Name.find('/') == std::string::npos,
                      "a ZFILE name of at most 254 bytes without \"/\"");
            zm::TFrameEnd end = reader.End();
            reader.ResetData();
            inData = end == zm::TFrameEnd::CrcG || end == zm::TFrameEnd::CrcQ;
        } else {
            inData = false;
        }
        found.push_back(std::move(f));
    }
    return found;
}

void RunReceiver(const std::string& text, const std::vector<size_t>& pieces, uint8_t options) {
    TMemoryPort port;
    auto zm = CreateZmodem(port, options);
    zm->LineSpeed = 115200;
    uint32_t accepted = 0, finished = 0;
    zm->Start(
        [&](TBaseProtocol& p) {
            FuzzCheck(p.RxBatch->FileName.find('/') == std::string::npos, "no \"/\" reaches the engine");
            ++accepted;
            p.RxBatch->Stream = std::make_unique<TxMemoryStream>();
            return TAcceptAnswer::Accept;
        },
        [&](TBaseProtocol& p, TReceiveDisposition) {
            if (p.RxBatch->Stream) ++finished;
            p.RxBatch->Stream.reset();
        },
        nullptr, nullptr);
    size_t at = 0;
    bool done = false;
    for (size_t n = 0; !done && n < 4 * text.size() + 8; ++n) {
        if (at < text.size()) {
            size_t piece = std::min(text.size() - at, pieces[n % pieces.size()]);
            port.Feed(std::string_view(text).substr(at, piece));
            at += piece;
        }
        done = zm->NextStep();
        if (zm->RxBatch && zm->RxBatch->Stream)
            FuzzCheck(zm->RxBatch->Position <= zm->RxBatch->Size, "no byte beyond the announced size");
        (void)port.TakeOutput();
        if (at >= text.size() && port.Unread() == 0 && !done) {
            // Nothing more comes: one more step, then the pass is cancelled as the harness does.
            done = zm->NextStep();
            if (!done) {
                zm->Cancel();
                done = zm->NextStep() || zm->NextStep() || zm->NextStep();
            }
            break;
        }
    }
    FuzzCheck(done, "the pass ends once it is cancelled");
    FuzzCheck(finished == accepted, "every accepted file is handed back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Timers never run out: the run depends on the input alone.
    TickCounter = 1000;
    FuzzedDataProvider input(data, size);
    const uint8_t options = input.ConsumeIntegral<uint8_t>() & (ZmodemDirect | ZmodemBigBlocks);
    std::vector<size_t> pieces;
    for (int i = 0; i < 4; ++i) pieces.push_back(1 + input.ConsumeIntegral<uint8_t>());
    const std::string text = input.ConsumeRemainingBytesAsString();
    const bool direct = (options & ZmodemDirect) != 0;
    const uint32_t maxBlock = (options & ZmodemBigBlocks) ? 8192 : 1024;

    auto whole = ReadFrames(text, {text.size() + 1}, direct, maxBlock);
    auto inPieces = ReadFrames(text, pieces, direct, maxBlock);
    FuzzCheck(whole == inPieces, "pieces read as the whole input");
    RunReceiver(text, pieces, options);
    return 0;
}
