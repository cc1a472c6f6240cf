/*
 * Translates between enum values, bit sets and the names used in comma-separated texts. The
 * templates do the work on three name tables, and the public functions pick a table and cast the
 * result. A table position doubles as enum value and bit number, so tables and enums must change
 * together.
 */
#include "core/ftn/EmsiCodes.h"

#include <array>

#include "core/text/StrUtil.h"

namespace {

constexpr std::array<std::string_view, 14> CodeNames = {"BND", "HYD", "JAN", "KER", "DZA", "ZAP", "ZMO",
                                                        "YMO", "NCP", "NRQ", "ARC", "XMA", "HFR", "FNC"};
// "8N1" answers to the enumerator N81, since an identifier cannot begin with a digit; position
// alone links them.
constexpr std::array<std::string_view, 7> LinkCodeNames = {"8N1", "PUA", "PUP", "NPU", "HAT", "HXT", "HRQ"};
constexpr std::array<std::string_view, 4> ExtraFieldNames = {"IDENT", "MOH#", "TRX#", "TRAF"};

// A miss gives N, which equals the Unknown enumerator behind the last name (14, 7 or 4), so the
// result can be cast unchecked.
template <size_t N> size_t IndexOfName(const std::array<std::string_view, N>& names, std::string_view name) {
    const std::string upper = UpperCase(name);
    for (size_t i = 0; i < N; ++i)
        if (names[i] == upper) return i;
    return N;
}

template <size_t N> std::string_view NameAt(const std::array<std::string_view, N>& names, size_t index) {
    return index < N ? names[index] : std::string_view();
}

// Bits at N and above are ignored. The compatibility set 5 gives "BND,JAN".
template <size_t N> std::string SetToStr(const std::array<std::string_view, N>& names, unsigned set) {
    std::string text;
    for (size_t i = 0; i < N; ++i) {
        if ((set & (1u << i)) == 0) continue;
        if (!text.empty()) text += ',';
        text += names[i];
    }
    return text;
}

// "ZMO,FOO,hyd" sets bits 6 and 1, that is 66, and leaves "FOO" in text.
template <size_t N> unsigned SetFromStr(const std::array<std::string_view, N>& names, std::string& text) {
    unsigned set = 0;
    std::string unknown;
    bool anyUnknown = false;
    for (;;) {
        const std::string token = CutToken(text, ',');
        // An empty token ends the loop once nothing is left; one between two commas counts as
        // unknown.
        if (token.empty() && text.empty()) break;
        const size_t index = IndexOfName(names, token);
        if (index < N) {
            set |= 1u << index;
            continue;
        }
        // The flag decides on the comma, not unknown.empty(), as the first unknown token may
        // itself be empty.
        if (anyUnknown) unknown += ',';
        unknown += token;
        anyUnknown = true;
    }
    text = std::move(unknown);
    return set;
}

} // namespace

std::string_view EmsiCodeName(TEmsiCode code) {
    return NameAt(CodeNames, static_cast<size_t>(code));
}

std::string_view EmsiLinkCodeName(TEmsiLinkCode code) {
    return NameAt(LinkCodeNames, static_cast<size_t>(code));
}

std::string_view EmsiExtraFieldName(TEmsiExtraField field) {
    return NameAt(ExtraFieldNames, static_cast<size_t>(field));
}

std::string EmsiCodesToStr(TEmsiCodeSet set) {
    return SetToStr(CodeNames, set);
}

std::string EmsiLinkCodesToStr(TEmsiLinkCodeSet set) {
    return SetToStr(LinkCodeNames, set);
}

TEmsiCode EmsiCodeIndex(std::string_view name) {
    return static_cast<TEmsiCode>(IndexOfName(CodeNames, name));
}

TEmsiLinkCode EmsiLinkCodeIndex(std::string_view name) {
    return static_cast<TEmsiLinkCode>(IndexOfName(LinkCodeNames, name));
}

TEmsiExtraField EmsiExtraFieldIndex(std::string_view name) {
    return static_cast<TEmsiExtraField>(IndexOfName(ExtraFieldNames, name));
}

TEmsiCodeSet EmsiCodesFromStr(std::string& text) {
    return static_cast<TEmsiCodeSet>(SetFromStr(CodeNames, text));
}

TEmsiLinkCodeSet EmsiLinkCodesFromStr(std::string& text) {
    return static_cast<TEmsiLinkCodeSet>(SetFromStr(LinkCodeNames, text));
}
