// What a caller sends during the handshake, received in pieces of any size: the line's scanner
// finds the same sequences and leaves the same rest as a scan of the whole text at once, and the
// data of a packet splits into fields and unescapes without fault.
//
// Input: a byte of the field close character's choice and eight piece sizes, then the text.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ftn/EmsiCodes.h"
#include "core/ftn/HandshakeScanner.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/ScanFromStart.h"

namespace {

struct TFound {
    TEmsiSeqKind Kind;
    std::string Data;
    bool operator==(const TFound&) const = default;
};

// As the handshake stage does after each read: scan until nothing more is consumed.
template <typename ScanOnce, typename TakeData, typename Text>
void ScanAll(ScanOnce scanOnce, TakeData takeData, Text text, std::vector<TFound>& found) {
    for (;;) {
        const std::string before(text());
        const TEmsiSeqKind kind = scanOnce();
        FuzzCheck(static_cast<uint8_t>(kind) <= static_cast<uint8_t>(TEmsiSeqKind::BadDat), "a known kind");
        if (kind == TEmsiSeqKind::None) {
            if (text() == before) return;
            continue;
        }
        TFound f{kind, {}};
        if (EmsiSeqTable[static_cast<size_t>(kind)].HasData) f.Data = takeData();
        found.push_back(f);
    }
}

void TakeApart(const std::string& data, char close) {
    TEMSIColl fields;
    if (!SplitEmsiFields(data, fields, close)) return;
    for (int64_t i = 0; i < fields.Count(); ++i) {
        std::string field = fields.StringAt(i);
        const std::string raw = field;
        if (!UnescapeEmsiString(field)) {
            FuzzCheck(field == raw, "a failed unescape leaves the text");
            continue;
        }
        FuzzCheck(field.size() <= raw.size(), "unescaping never lengthens");
        std::string codes = field;
        const TEmsiCodeSet set = EmsiCodesFromStr(codes);
        std::string printed = EmsiCodesToStr(set);
        FuzzCheck(EmsiCodesFromStr(printed) == set && printed.empty(),
                  "known codes print back to themselves");
        std::string links = field;
        const TEmsiLinkCodeSet linkSet = EmsiLinkCodesFromStr(links);
        std::string linkText = EmsiLinkCodesToStr(linkSet);
        FuzzCheck(EmsiLinkCodesFromStr(linkText) == linkSet && linkText.empty(),
                  "known link codes print back to themselves");
        (void)EmsiExtraFieldIndex(field);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const char close = input.ConsumeBool() ? '}' : ']';
    std::vector<size_t> pieces;
    for (int i = 0; i < 8; ++i) pieces.push_back(1 + input.ConsumeIntegral<uint8_t>() % 64);
    const std::string text = input.ConsumeRemainingBytesAsString();

    std::string whole = text;
    std::vector<TFound> atOnce;
    ScanAll([&] { return ScanFromStart(whole); }, [&] { return TakeEmsiPacketData(whole); },
            [&] { return std::string_view(whole); }, atOnce);

    THandshakeScanner scanner;
    std::vector<TFound> inPieces;
    for (size_t at = 0, n = 0; at < text.size();) {
        const size_t piece = pieces[n++ % pieces.size()];
        scanner.Append(std::string_view(text).substr(at, piece));
        at += piece;
        ScanAll([&] { return scanner.Scan(); }, [&] { return scanner.TakePacketData(); },
                [&] { return scanner.Text(); }, inPieces);
    }
    FuzzCheck(inPieces == atOnce, "pieces scan as the whole text");
    // Below this the scanner keeps all noise; above, each side drops old noise at its own time.
    if (text.size() <= 2 * THandshakeScanner::NoiseKept)
        FuzzCheck(scanner.Text() == whole, "pieces leave what the whole text leaves");

    for (const TFound& f : atOnce) TakeApart(f.Data, close);
    return 0;
}
