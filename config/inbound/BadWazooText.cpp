/*
 * Turns the partial-receive list into text and a line of it back into an entry. Writer and parser
 * share the order of the seven fields, and names are escaped so that a blank can only be a
 * separator. The parser raises the line's kind as more of it proves good, so an early return tells
 * how far it got.
 */
#include "config/inbound/BadWazooText.h"

#include <charconv>
#include <cstdio>

#include "core/text/xText.h"

namespace {

bool ParseInt32(std::string_view text, int32_t& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

} // namespace

std::string BWZNumberText(int32_t number) {
    // The width pads but never cuts: 10 gives "00a", 4096 gives "1000".
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03x", static_cast<unsigned>(number));
    return buf;
}

std::string BWZLineText(const TBWZRec& entry) {
    return Format("%s %s %d %d %d %d %s", BWZNumberText(entry.Number), EscapePercent(entry.Name, " "),
                  entry.Size, entry.Time, entry.Received, entry.Kind, FidoAddrStr(entry.Addr));
}

std::string BWZListText(const TBWZColl& list) {
    std::string text = std::string(BWZHeader) + "\r\n\r\n";
    list.ForEach(
        [&](const TObject* item) { text += BWZLineText(*static_cast<const TBWZRec*>(item)) + "\r\n"; });
    return text;
}

TBWZLine ParseBWZLine(std::string_view line) {
    TBWZLine result;
    std::string rest(line);
    if (TrimBlanks(rest).empty() || rest.front() == ';') return result;
    result.Kind = TBWZLineKind::Ignored;
    int32_t number = HexToInt(CutToken(rest, ' '));
    if (number < 0) return result;
    auto rec = std::make_unique<TBWZRec>();
    rec->Number = number;
    rec->Name = CutToken(rest, ' ');
    if (rec->Name.empty() || !UnescapePercent(rec->Name)) return result;
    result.Kind = TBWZLineKind::Invalid;
    bool numbersOk = true;
    // The parse stands before numbersOk, so a bad field does not stop the cutting of those after
    // it.
    for (int32_t* field : {&rec->Size, &rec->Time, &rec->Received, &rec->Kind})
        numbersOk = ParseInt32(CutToken(rest, ' '), *field) && numbersOk;
    if (numbersOk) {
        // An unreadable address does not spoil the entry: Addr then keeps its default.
        if (auto addr = ParseFidoAddr(CutToken(rest, ' '))) rec->Addr = *addr;
        result.Kind = TBWZLineKind::Entry;
    }
    result.Rec = std::move(rec);
    return result;
}
