// What arrives on a line running the link layer, from a peer that may send anything: blocks with
// sequences of its choosing, damaged blocks, preambles and noise. The parser reads every whole
// block back as it was written, and the reassembly hands out exactly what a plain model of its
// rules does: blocks in sequence order, each once, none from beyond the slots.
//
// Input: a list of steps, each a choice byte and its arguments.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/coll/xColl.h"
#include "lines/NiagaraInput.h"
#include "lines/NiagaraParser.h"
#include "lines/NiagaraWire.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// The reassembly rules, written out as plainly as possible.
struct TModel {
    uint8_t Expected = 1;
    std::map<uint8_t, std::string> Waiting;
    std::string Unread;

    void Store(uint8_t seq, const std::string& data) {
        if (seq > NiagaraSeqMask) return;
        const int ahead = SeqDiff(seq, Expected);
        if (ahead < 0 || ahead >= static_cast<int>(TNiagaraInput::Slots) || Waiting.count(seq)) return;
        Waiting[seq] = data;
        Deliver();
    }
    void Deliver() {
        for (auto it = Waiting.find(Expected); it != Waiting.end() && Unread.size() < TNiagaraInput::BufFill;
             it = Waiting.find(Expected)) {
            Unread += it->second;
            Waiting.erase(it);
            Expected = static_cast<uint8_t>((Expected + 1) & NiagaraSeqMask);
        }
    }
};

class TRun {
public:
    TRun() : parser_(log_) {}

    // Feeds bytes as they come off the wire; the good blocks go to the reassembly and the model.
    size_t Feed(const std::string& wire, std::string* lastGood) {
        size_t good = 0;
        for (char c : wire) {
            const TNiagaraParsed got = parser_.Feed(static_cast<uint8_t>(c) ^ InXor);
            if (got != TNiagaraParsed::GoodBlock) continue;
            ++good;
            const std::string data(reinterpret_cast<const char*>(parser_.Data()), parser_.Length());
            if (lastGood)
                *lastGood = std::string(1, static_cast<char>(parser_.Ack())) +
                            static_cast<char>(parser_.Seq()) + data;
            if (data.empty()) continue;
            input_.Store(parser_.Seq(), parser_.Data(), data.size());
            model_.Store(parser_.Seq(), data);
            Compare();
        }
        return good;
    }

    void Read(size_t n) {
        std::string got;
        uint8_t b;
        while (got.size() < n && input_.GetChar(b)) got.push_back(static_cast<char>(b));
        FuzzCheck(got == model_.Unread.substr(0, got.size()), "the bytes come out as the model has them");
        FuzzCheck(got.size() == std::min(n, model_.Unread.size()), "as many bytes as the model has");
        model_.Unread.erase(0, got.size());
        input_.Compact();
        input_.Deliver();
        model_.Deliver();
        Compare();
    }

    static constexpr uint8_t OutXor = NiagaraOutXor(true);
    static constexpr uint8_t InXor = NiagaraInXor(false);

private:
    void Compare() {
        FuzzCheck(input_.Expected() == model_.Expected, "the same expected sequence");
        FuzzCheck(input_.Waiting() == model_.Waiting.size(), "the same blocks waiting");
        FuzzCheck(input_.Buffered() == model_.Unread.size(), "the same bytes buffered");
        FuzzCheck(input_.Waiting() <= TNiagaraInput::Slots, "never more waiting than slots");
    }

    TStringColl log_;
    TNiagaraParser parser_;
    TNiagaraInput input_;
    TModel model_;
};

std::string Encode(uint8_t ack, uint8_t seq, const std::string& data) {
    std::string wire;
    AppendNiagaraBlock(wire, ack, seq, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                       TRun::OutXor);
    return wire;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    TRun run;
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: {
            const uint8_t ack = input.ConsumeIntegral<uint8_t>();
            const uint8_t seq = input.ConsumeIntegral<uint8_t>();
            const std::string body = input.ConsumeBytesAsString(input.ConsumeIntegral<uint8_t>());
            // Any byte but the sync's ends a run of them, so that the block starts clean.
            std::string lastGood;
            run.Feed(std::string(1, static_cast<char>(TRun::OutXor)), nullptr);
            FuzzCheck(run.Feed(Encode(ack, seq, body), &lastGood) == 1, "a whole block reads as one block");
            FuzzCheck(lastGood == std::string(1, static_cast<char>(ack)) + static_cast<char>(seq) + body,
                      "a whole block reads back as written");
            break;
        }
        case 1: {
            const uint8_t ack = input.ConsumeIntegral<uint8_t>();
            const uint8_t seq = input.ConsumeIntegral<uint8_t>();
            std::string wire = Encode(ack, seq, input.ConsumeBytesAsString(input.ConsumeIntegral<uint8_t>()));
            const size_t at = input.ConsumeIntegralInRange<size_t>(0, wire.size() - 1);
            wire[at] = static_cast<char>(wire[at] ^ input.ConsumeIntegralInRange<uint8_t>(1, 255));
            run.Feed(wire, nullptr);
            break;
        }
        case 2:
            run.Feed(input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(0, 32)), nullptr);
            break;
        case 3:
            run.Read(input.ConsumeIntegralInRange<size_t>(0, 4096));
            break;
        case 4:
            run.Feed(std::string(input.ConsumeBool() ? NiagaraCallerPreamble : NiagaraAnswererPreamble),
                     nullptr);
            break;
        }
    }
    return 0;
}
