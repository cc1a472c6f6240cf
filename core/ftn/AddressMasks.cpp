/*
 * Matches node addresses against text masks and checks such masks for form. A mask without "~"
 * sections is split into its parts, and each is compared with the decimal text of the matching
 * address part; with sections it is encoded first, and each part becomes a regular expression. An
 * address matches when all four parts do. The list functions cut their text at blanks, and one
 * matching token is enough for MatchMaskList.
 */
#include "core/ftn/AddressMasks.h"

#include <optional>
#include <string>

#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "core/ftn/FidoAddrColl.h"
#include "core/text/Masks.h"
#include "core/text/RegExpCache.h"
#include "core/text/StrUtil.h"
#include "resources/LngIds.h"

namespace {

// Applied to the encoded mask, where G and H stand in for the two tilde marks; this is why the
// classes run past F. The point part may be absent.
constexpr std::string_view ValidSectionMaskPattern =
    "^[\\*0-9A-H]+\\:[\\*0-9A-H]+\\/[\\*0-9A-H]+(\\.[\\*0-9A-H]+)?$";

// Accepts upper-case digits only; anything else gives -1.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int32_t PartOf(const TFidoAddress& addr, size_t index) {
    switch (index) {
    case 0:
        return addr.Zone;
    case 1:
        return addr.Net;
    case 2:
        return addr.Node;
    default:
        return addr.Point;
    }
}

// "50*" against 5020 cuts the number to "50" and matches, while 5 stays "5" and does not. A lone
// "*" leaves an empty prefix, which every number matches. A "*" elsewhere is compared as an
// ordinary character and so never matches.
bool MatchPlainPart(int32_t value, std::string_view maskPart) {
    std::string printed = std::to_string(value);
    if (!maskPart.empty() && maskPart.back() == '*') {
        maskPart.remove_suffix(1);
        if (printed.size() > maskPart.size()) printed.resize(maskPart.size());
    }
    return printed == maskPart;
}

// Digits stand for themselves, "*" for any digits, a section for its raw text.
std::optional<std::string> SectionPartPattern(std::string_view part) {
    std::string pattern;
    bool inSection = false;
    for (size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (inSection) {
            if (c == TildeSectionMark) {
                inSection = false;
                continue;
            }
            // Inside a section each character is written as two hex digits, so "5B" yields "[". A
            // lone or invalid digit makes the whole part unusable.
            if (i + 1 >= part.size()) return std::nullopt;
            const int high = HexDigitValue(c);
            const int low = HexDigitValue(part[i + 1]);
            if (high < 0 || low < 0) return std::nullopt;
            pattern += static_cast<char>(high * 16 + low);
            ++i;
        } else if (c >= '0' && c <= '9') {
            pattern += c;
        } else if (c == '*') {
            pattern += "\\d*";
        } else if (c == TildeSectionMark) {
            inSection = true;
        } else {
            return std::nullopt;
        }
    }
    if (inSection) return std::nullopt;
    return pattern;
}

bool MatchSectionPart(int32_t value, std::string_view maskPart) {
    const std::optional<std::string> pattern = SectionPartPattern(maskPart);
    if (!pattern) return false;
    TLockedRegExp re = AcquireRegExp("^" + *pattern + "$");
    // An expression that does not compile counts as no match.
    return re->Compiled() && re->Exec(std::to_string(value)) > 0;
}

} // namespace

bool IsPureAddrMask(const Ta4s& parts) {
    for (const std::string& part : parts)
        if (part.find('*') != std::string::npos && part != "*") return false;
    return true;
}

bool IsValidAddrMask(std::string_view text) {
    Ta4s parts;
    if (SplitFidoAddr(text, parts, true)) return true;
    if (text.find('~') == std::string_view::npos) return false;
    // These control bytes are refused in the input before encoding, so the caller's text cannot
    // bring them in.
    if (text.find_first_of("\x03\x04") != std::string_view::npos) return false;
    std::string encoded = EncodeTildeSections(text);
    for (char& c : encoded) {
        // G and H are not hex digits, so the marks stay distinct from the encoded section text.
        if (c == TildeSectionMark) c = 'G';
        if (c == TildeLiteralMark) c = 'H';
    }
    TLockedRegExp re = AcquireRegExp(ValidSectionMaskPattern);
    return re->Compiled() && re->Exec(encoded) > 0;
}

bool MatchAddrMask(const TFidoAddress& addr, std::string_view mask) {
    if (mask == "*:*/*.*" || mask == "*:*/*") return true;
    std::string encoded = EncodeTildeSections(mask);
    Ta4s parts;
    if (encoded.find(TildeSectionMark) == std::string::npos) {
        // Without sections the mask is compared as plain text, so encoded literal tildes are
        // turned back first.
        for (char& c : encoded)
            if (c == TildeLiteralMark) c = '~';
        if (!SplitFidoAddr(encoded, parts, true)) return false;
        for (size_t i = 0; i < parts.size(); ++i)
            if (!MatchPlainPart(PartOf(addr, i), parts[i])) return false;
        return true;
    }
    if (!SplitFidoAddrEx(encoded, parts, true, true)) return false;
    for (size_t i = 0; i < parts.size(); ++i)
        if (!MatchSectionPart(PartOf(addr, i), parts[i])) return false;
    return true;
}

bool CheckAddrMaskList(std::string_view text, HWND owner) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::string_view token = CutToken(rest, ' ');
        Ta4s parts;
        // Repeated blanks produce empty tokens, which are skipped.
        if (token.empty() || SplitFidoAddr(token, parts, true)) continue;
        if (owner != SilentOwner) ShowError(FormatLng(LngNotFidoAddrOrMask, token), owner);
        return false;
    }
    return true;
}

bool TFidoAddrColl::MatchMaskList(std::string_view text) const {
    // With no addresses nothing matches, not even a mask that covers everything.
    if (Count() == 0) return false;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::string_view token = CutToken(rest, ' ');
        if (token.empty()) continue;
        // A token that parses as a full address is looked up directly and is not tried as a mask
        // afterwards.
        if (const std::optional<TFidoAddress> addr = ParseFidoAddr(token)) {
            if (HasAddr(*addr)) return true;
            continue;
        }
        bool hit = false;
        ForEach([&](const TObject* item) {
            // The callback cannot stop the walk, so once there is a hit the remaining items skip
            // the comparison.
            if (!hit && MatchAddrMask(static_cast<const TFidoAddrItem*>(item)->Addr, token)) hit = true;
        });
        if (hit) return true;
    }
    return false;
}
