// The bytes an FTS-0001 sender puts on the line: the block reader sorts any of them into blocks,
// single bytes and noise as the block rules say, and gives the same whether the line hands the
// bytes over at once or in pieces of any size.
//
// Input: the sender's bytes. The sizes of the pieces come from a generator seeded by the input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocols/Fts1Blocks.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/ports/MemoryPort.h"

namespace {

using fts1::TReadResult;

struct TRead {
    TReadResult Result;
    uint8_t Number = 0;
    std::string Data;

    friend bool operator==(const TRead&, const TRead&) = default;
};

TRead Taken(TReadResult r, const fts1::TBlockReader& reader) {
    TRead read{r, 0, {}};
    if (r == TReadResult::Header || r == TReadResult::Data || r == TReadResult::Bad) {
        read.Number = reader.Number();
        read.Data.assign(reinterpret_cast<const char*>(reader.Data()), fts1::DataSize);
    }
    return read;
}

void ReadAll(fts1::TBlockReader& reader, TMemoryPort& port, std::vector<TRead>& out) {
    for (;;) {
        TReadResult r = reader.Read(port);
        if (r == TReadResult::Nothing) break;
        out.push_back(Taken(r, reader));
    }
    FuzzCheck(port.Unread() == 0, "the reader takes every byte the line has");
}

// CRC-16/XMODEM bit by bit, apart from the table the reader uses.
uint16_t Crc16(std::string_view data) {
    uint16_t crc = 0;
    for (char c : data) {
        crc = static_cast<uint16_t>(crc ^ static_cast<uint8_t>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return crc;
}

// The block rules read straight off the whole input; the length of a block cut short at its end.
void Expected(std::string_view in, std::vector<TRead>& out, size_t& cutShort) {
    size_t at = 0;
    cutShort = 0;
    while (at < in.size()) {
        const auto first = static_cast<uint8_t>(in[at]);
        size_t length = first == fts1::SOH   ? fts1::DataBlockSize
                        : first == fts1::SYN ? fts1::HeaderBlockSize
                                             : 1;
        if (length == 1) {
            out.push_back({first == fts1::EOT            ? TReadResult::EndOfFile
                           : first == fts1::EarlyEndByte ? TReadResult::EarlyEnd
                                                         : TReadResult::Noise,
                           0,
                           {}});
            ++at;
            continue;
        }
        if (in.size() - at < length) {
            cutShort = in.size() - at;
            break;
        }
        const std::string_view block = in.substr(at, length);
        const auto number = static_cast<uint8_t>(block[1]);
        const auto complement = static_cast<uint8_t>(block[2]);
        const std::string_view data = block.substr(3, fts1::DataSize);
        bool good = complement == static_cast<uint8_t>(255 - number);
        if (first == fts1::SYN) {
            unsigned sum = 0;
            for (char c : data) sum += static_cast<uint8_t>(c);
            good = good && number == 0 && static_cast<uint8_t>(sum) == static_cast<uint8_t>(block[131]);
        } else {
            const unsigned crc = static_cast<unsigned>(static_cast<uint8_t>(block[131])) << 8 |
                                 static_cast<uint8_t>(block[132]);
            good = good && Crc16(data) == crc;
        }
        out.push_back(
            {good ? (first == fts1::SYN ? TReadResult::Header : TReadResult::Data) : TReadResult::Bad, number,
             std::string(data)});
        at += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    TMemoryPort whole;
    fts1::TBlockReader wholeReader;
    whole.Feed(in);
    // Kept from run to run: making these lists anew cost most of the time.
    static std::vector<TRead> atOnce, inPieces, expected;
    atOnce.clear();
    inPieces.clear();
    expected.clear();
    ReadAll(wholeReader, whole, atOnce);

    uint32_t state = 2166136261u;
    for (char c : in) state = (state ^ static_cast<uint8_t>(c)) * 16777619u;
    TMemoryPort line;
    fts1::TBlockReader pieceReader;
    for (size_t at = 0; at < size;) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Mostly short pieces, now and then more than a block.
        const size_t piece = state % 8 == 0 ? 1 + state % 300 : 1 + state % 7;
        line.Feed(in.substr(at, piece));
        at += piece;
        ReadAll(pieceReader, line, inPieces);
    }
    FuzzCheck(inPieces == atOnce, "pieces read as the whole");
    FuzzCheck(pieceReader.Received() == wholeReader.Received(), "the same block is left begun");

    size_t cutShort = 0;
    Expected(in, expected, cutShort);
    FuzzCheck(atOnce == expected, "the block rules");
    FuzzCheck(wholeReader.Received() == cutShort, "a block cut short is kept");
    FuzzCheck(whole.TakeOutput().empty() && line.TakeOutput().empty(), "the reader sends nothing");
    return 0;
}
