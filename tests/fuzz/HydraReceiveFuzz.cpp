// A Hydra session whose peer is the fuzzer: whatever arrives, the protocol never crashes, never
// offers the engine a name it cannot hold and, once it has ended, has handed back every file it
// opened.
//
// Input: the options this side desires, the ticks the clock moves after each piece, then the
// line's bytes, fed in pieces of 97 bytes with a step after each.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/io/MemStreams.h"
#include "core/threads/Ticks.h"
#include "protocols/Hydra.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/ports/MemoryPort.h"

namespace {

constexpr size_t Piece = 97;
// The stream of the file this side sends.
constexpr uint8_t OurFile[] = "a small file this side offers";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    TickCounter = 1000;
    TMemoryPort port(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    port.KeepOutput = false;
    THydra hydra(port, data[0]);
    hydra.PrefixPause = [] {};
    hydra.LineSpeed = 115200;
    int openFiles = 0, offered = 0;
    auto accept = [&](TBaseProtocol& p) {
        FuzzCheck(p.RxBatch->FileName.size() <= MaxBatchNameLength, "names fit the batch");
        if (++offered % 3 == 0) return TAcceptAnswer::Refuse;
        p.RxBatch->Stream = std::make_unique<TxMemoryStream>();
        ++openFiles;
        return TAcceptAnswer::Accept;
    };
    auto finishReceive = [&](TBaseProtocol& p, TReceiveDisposition) {
        FuzzCheck(p.RxBatch->Stream != nullptr, "only an open file is finished");
        --openFiles;
        p.RxBatch->Stream.reset();
        p.RxBatch->Clear();
    };
    bool sentOne = false;
    auto getNext = [&](TBaseProtocol& p) {
        if (sentOne) return;
        sentOne = true;
        auto stream = std::make_unique<TxMemoryStream>();
        stream->Write(OurFile, sizeof OurFile);
        stream->Seek(0, TSeekOrigin::Begin);
        (void)p.TxBatch->SetFileName("ours");
        p.TxBatch->Size = sizeof OurFile;
        p.TxBatch->Stream = std::move(stream);
    };
    auto finishSend = [&](TBaseProtocol& p, TSendDisposition) {
        p.TxBatch->Stream.reset();
        p.TxBatch->Clear();
    };
    hydra.Start(accept, finishReceive, getNext, finishSend);
    const uint32_t ticks = data[1];
    bool ended = false;
    while (!ended && port.Release(Piece)) {
        ended = hydra.NextStep();
        TickCounter += ticks;
    }
    if (!ended) {
        hydra.Cancel();
        ended = hydra.NextStep();
    }
    FuzzCheck(ended, "a cancelled session ends");
    FuzzCheck(openFiles == 0, "every accepted file was handed back");
    return 0;
}
