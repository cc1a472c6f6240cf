// BinkP frames from a peer: the stream read in pieces of any size, through the protocol's frame
// reader and its byte layer, gives the same frames as the whole stream cut at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/threads/Ticks.h"
#include "protocols/binkp/BinkP.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/ports/MemoryPort.h"

namespace {

struct TFrame {
    int32_t Kind;
    std::string Body;
    bool operator==(const TFrame&) const = default;
};

std::vector<TFrame> WholeStream(const uint8_t* data, size_t size) {
    TBinkpFrameReader reader;
    reader.Reset();
    std::vector<TFrame> frames;
    for (size_t i = 0; i < size; ++i) {
        if (!reader.Take(data[i])) continue;
        if (reader.IsData)
            frames.push_back(
                {BinkpFrameData, std::string(reinterpret_cast<const char*>(reader.Data()), reader.Length)});
        else
            frames.push_back({reader.Command(), reader.Argument()});
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the piece sizes; the rest is the stream.
    uint32_t seed = static_cast<uint32_t>(data[0] | data[1] << 8) | 1;
    const uint8_t* stream = data + 2;
    const size_t length = size - 2;
    TickCounter = 1000;
    TMemoryPort port(std::string_view(reinterpret_cast<const char*>(stream), length));
    port.KeepOutput = false;
    // Built afresh in the same place each run: a TBinkP is large, and one from the heap per run
    // costs more than the run.
    static std::optional<TBinkP> binkp;
    binkp.emplace(port);
    binkp->Start(nullptr, nullptr, nullptr, nullptr);
    std::vector<TFrame> frames;
    for (;;) {
        int32_t frame = binkp->ReadFrame();
        if (frame == BinkpFrameNone) {
            seed = seed * 1103515245u + 12345u;
            if (!port.Release(1 + (seed >> 16) % 700)) break;
            continue;
        }
        FuzzCheck(frame >= BinkpFrameData && frame <= 255, "a frame or a command byte");
        if (frame == BinkpFrameData) {
            frames.push_back({frame, std::string(reinterpret_cast<const char*>(binkp->FrameData()),
                                                 binkp->FrameLength())});
        } else {
            frames.push_back({frame, binkp->FrameText()});
        }
        binkp->ConsumeFrame();
    }
    binkp.reset();
    FuzzCheck(port.Read() == length, "the whole stream was read");
    FuzzCheck(frames == WholeStream(stream, length), "pieces give the frames of the whole stream");
    return 0;
}
