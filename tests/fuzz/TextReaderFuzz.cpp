// The text reader over any text, read from a stream that hands it out in random-sized pieces:
// its lines are those of a plain one-pass split, it takes every byte, and a string list saved
// and loaded again holds the same lines.
//
// Input: two bytes of a filler length (a run of 'x' that moves the line ends across the block
// boundaries without a long input), a byte of bytes to skip before the reader starts, eight
// piece sizes, then the text; the filler goes in at the middle of the text.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/coll/StringColl.h"
#include "core/io/MemStreams.h"
#include "core/io/TextReader.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// Reads in the given piece sizes, cycling through them; the first read is whole, as the reader
// requires of its first block.
class TPiecewiseStream : public TxCustomMemoryStream {
public:
    TPiecewiseStream(const std::string& text, std::vector<size_t> pieces) : pieces_(std::move(pieces)) {
        SetPointer(text.data(), static_cast<int64_t>(text.size()));
    }
    size_t Read(void* buf, size_t count) override {
        if (reads_++ > 0) count = std::min(count, pieces_[reads_ % pieces_.size()]);
        return TxCustomMemoryStream::Read(buf, count);
    }

private:
    std::vector<size_t> pieces_;
    size_t reads_ = 0;
};

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsLineEnd(text[i])) {
            line += text[i];
            continue;
        }
        lines.push_back(line);
        line.clear();
        if (i + 1 < text.size() && IsLineEnd(text[i + 1]) && text[i + 1] != text[i]) ++i;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const size_t filler = input.ConsumeIntegral<uint16_t>() % 20000;
    const size_t skip = input.ConsumeIntegral<uint8_t>() % 16;
    std::vector<size_t> pieces;
    for (int i = 0; i < 8; ++i) pieces.push_back(1 + input.ConsumeIntegral<uint16_t>() % 9000);
    std::string body = input.ConsumeRemainingBytesAsString();
    body.insert(body.size() / 2, filler, 'x');
    const std::string text = std::string(skip, '\n') + body;

    TPiecewiseStream stream(text, pieces);
    stream.SetPos(static_cast<int64_t>(skip));
    auto reader = CreateTextReader(&stream);
    FuzzCheck(reader != nullptr, "a reader over a readable stream");
    std::vector<std::string> lines;
    std::string line;
    while (reader->ReadLine(line)) lines.push_back(line);
    FuzzCheck(line.empty() && !reader->ReadLine(line), "nothing after the end");
    FuzzCheck(lines == SplitLines(body), "the lines of a one-pass split");
    FuzzCheck(reader->Eof() && !reader->ReadFailed(), "the end is reached without a read error");
    FuzzCheck(reader->Consumed() == reader->TotalSize() &&
                  reader->TotalSize() == static_cast<int64_t>(body.size()),
              "every byte from the start position is taken");

    TStringColl strings;
    FuzzCheck(strings.LoadFromText(body) && strings.Count() == static_cast<int64_t>(lines.size()),
              "a string list loads the same lines");
    TxMemoryStream saved;
    FuzzCheck(strings.SaveToStream(saved), "a string list saves");
    saved.SetPos(0);
    TStringColl again;
    FuzzCheck(again.LoadFromStream(saved) && again.GetText() == strings.GetText(),
              "saved lines load again as they were");
    return 0;
}
