/*
 * Puts both lists of a restriction into words by parsing each line and folding its items into one
 * growing text. The text so far is the first argument of each item's format string, and the result
 * replaces it, so the language strings decide how the parts are joined. Nothing is matched against
 * a node here, and IP addresses and host names are worded like the other items.
 */
#include "config/rules/RestrictExplain.h"

#include "config/rules/Restrict.h"
#include "core/base/xBase.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"

namespace {

std::string ItemText(const std::string& sofar, const TRestrictItem& item) {
    switch (item.Typ) {
    case TNodeItemKind::Address:
        return FormatLng(LngExplainAddress, sofar, FidoAddrStr(item.Addr));
    case TNodeItemKind::AddressMask:
        return FormatLng(LngExplainAddressMask, sofar, item.Text);
    case TNodeItemKind::Flag:
        return FormatLng(LngExplainFlag, sofar, item.Text);
    case TNodeItemKind::NegatedFlag:
        // The negation sign is cut off, so the format string receives the bare flag name.
        return FormatLng(LngExplainInverseFlag, sofar, item.Text.substr(1));
    case TNodeItemKind::Phone:
        return FormatLng(LngExplainPhonePrefix, sofar, item.Text);
    case TNodeItemKind::IpAddress:
        return FormatLng(LngExplainIpAddress, sofar, item.Text);
    case TNodeItemKind::HostName:
        return FormatLng(LngExplainHostName, sofar, item.Text);
    case TNodeItemKind::Invalid:
        break;
    }
    // ParseRestrictLine gives no items at all for a line with an invalid one, so its results do
    // not lead here.
    GlobalFail("ExplainRestriction unknown Typ");
}

void ExplainList(TStringColl& out, const TStringColl& lines, int32_t header) {
    for (int64_t i = 0; i < lines.Count(); ++i) {
        // The header is added inside the loop, so a list without lines gets only the closing empty
        // line.
        if (i == 0) {
            out.Add(LngStr(header));
            out.Add("");
        }
        std::string bad;
        auto items = ParseRestrictLine(lines.StringAt(i), &bad);
        std::string text;
        if (items) {
            for (size_t k = 0; k < items->size(); ++k) {
                if (k > 0) text += LngStr(LngAnd);
                text = ItemText(text, (*items)[k]);
            }
        } else if (!bad.empty()) {
            // Such a line refuses the node when forbidden and never admits it when required;
            // saying "none" would hide that.
            text = FormatLng(LngRestrictUnrecognizedItem, bad);
        } else {
            out.Add(LngStr(LngNoConditions));
        }
        if (i + 1 < lines.Count()) text += LngStr(LngOr);
        out.Add(text);
    }
    out.Add("");
}

} // namespace

void ExplainRestriction(TStringColl& out, const TRestrictionData& data) {
    ExplainList(out, *data.Required, LngRequiredConditions);
    ExplainList(out, *data.Forbidden, LngForbiddenConditions);
}
