/*
 * Puts a restriction into readable text, the required list first and then the forbidden one. A
 * line is parsed into items whose texts are chained into one sentence, with "and" between items
 * and "or" after each line but the last. The result is appended to out, so what the caller already
 * put there stays.
 */
#include "config/RestrictExplain.h"

#include "config/Restrict.h"
#include "core/base/xBase.h"
#include "core/text/xText.h"

namespace {

constexpr int32_t TextRequiredHeader = 294;
constexpr int32_t TextForbiddenHeader = 295;
constexpr int32_t TextNone = 296;
constexpr int32_t TextAnd = 297;
constexpr int32_t TextOr = 298;
constexpr int32_t TextAddress = 299;
constexpr int32_t TextAddressMask = 300;
constexpr int32_t TextFlag = 301;
constexpr int32_t TextInverseFlag = 302;
constexpr int32_t TextPhonePrefix = 303;
constexpr int32_t TextIpAddress = 304;
constexpr int32_t TextHostName = 305;
constexpr int32_t TextUnrecognizedItem = 307;

// The text so far goes in as the first argument of the language string, so a string that left it
// out would lose the items before this one.
std::string ItemText(const std::string& sofar, const TRestrictItem& item) {
    switch (item.Typ) {
    case TNodeItemKind::Address:
        return FormatLng(TextAddress, sofar, FidoAddrStr(item.Addr));
    case TNodeItemKind::AddressMask:
        return FormatLng(TextAddressMask, sofar, item.Text);
    case TNodeItemKind::Flag:
        return FormatLng(TextFlag, sofar, item.Text);
    case TNodeItemKind::NegatedFlag:
        return FormatLng(TextInverseFlag, sofar, item.Text.substr(1));
    case TNodeItemKind::Phone:
        return FormatLng(TextPhonePrefix, sofar, item.Text);
    case TNodeItemKind::IpAddress:
        return FormatLng(TextIpAddress, sofar, item.Text);
    case TNodeItemKind::HostName:
        return FormatLng(TextHostName, sofar, item.Text);
    case TNodeItemKind::Invalid:
        break;
    }
    GlobalFail("ExplainRestriction unknown Typ");
}

// An empty list gets no header, just the closing blank line.
void ExplainList(TStringColl& out, const TStringColl& lines, int32_t header) {
    for (int64_t i = 0; i < lines.Count(); ++i) {
        if (i == 0) {
            out.Add(LngStr(header));
            out.Add("");
        }
        std::string bad;
        auto items = ParseRestrictLine(lines.StringAt(i), &bad);
        std::string text;
        if (items) {
            for (size_t k = 0; k < items->size(); ++k) {
                // Added before ItemText runs, which takes it in as part of the text so far.
                if (k > 0) text += LngStr(TextAnd);
                text = ItemText(text, (*items)[k]);
            }
        } else if (!bad.empty()) {
            // Such a line refuses the node when forbidden and never admits it when required;
            // saying "none" would hide that.
            text = FormatLng(TextUnrecognizedItem, bad);
        } else {
            // Neither items nor a bad word: "none" becomes an entry of its own, and the text added
            // below then holds at most the "or".
            out.Add(LngStr(TextNone));
        }
        if (i + 1 < lines.Count()) text += LngStr(TextOr);
        out.Add(text);
    }
    out.Add("");
}

} // namespace

void ExplainRestriction(TStringColl& out, const TRestrictionData& data) {
    ExplainList(out, *data.Required, TextRequiredHeader);
    ExplainList(out, *data.Forbidden, TextForbiddenHeader);
}
