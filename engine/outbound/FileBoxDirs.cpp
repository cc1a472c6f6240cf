/*
 * Resolves a file-box directory template into records, one for each directory it stands for. The
 * mask is split and the template prepared once; then Resolve settles the first path component that
 * holds a macro and calls itself for every name that component can have, with the address parts
 * and flavour narrowed by what the name told. When no macro is left, Final checks the result and
 * inserts the record. All branches insert into the same collection, which is how a directory
 * reached twice is noticed.
 */
#include "engine/outbound/FileBoxDirs.h"

#include <vector>

#include "config/inbound/DirMacros.h"
#include "core/base/LngTools.h"
#include "core/ftn/AddressMasks.h"
#include "core/ftn/Flavours.h"
#include "core/text/Masks.h"
#include "core/text/NumUtil.h"
#include "core/text/PathUtil.h"
#include "core/text/RegExpCache.h"
#include "core/text/StrUtil.h"
#include "platform/DirectoryCalls.h"
#include "resources/LngIds.h"

namespace {

// Macro codes, the indexes of DirMacroName.
constexpr int MacroZone = 11;
// Each family of four codes runs zone, net, node, point without a gap: 11-14 decimal, 15-18
// hexadecimal, 19-22 base 32. The range tests and subtractions below depend on that order.
constexpr int MacroPoint = 14;
constexpr int MacroHZone = 15;
constexpr int MacroHPoint = 18;
constexpr int MacroXZone = 19;
constexpr int MacroXPoint = 22;
constexpr int MacroStatus = 23;
constexpr int MacroTStatus = 24;

constexpr std::string_view StMail = "%XZONE%XNET%XNODE.%XPOINT%TSTATUS";
// The text between "~/" and "/" is a raw section, here an optional dot, so a search accepts the
// status letter with or without a dot before it.
constexpr std::string_view LtMail = "%ZONE.%NET.%NODE.%POINT~/\\x2E{0,1}/%TSTATUS";

bool IsStatusMacro(int code) {
    return code == MacroStatus || code == MacroTStatus;
}

// The address part (0 zone .. 3 point) a macro stands for.
int PartOfMacro(int code) {
    // Code 20 gives 20 - 19 = 1, the net. Status codes must be sorted out before the call: 23
    // would give 4, past the last part.
    if (code <= MacroPoint) return code - MacroZone;
    if (code <= MacroHPoint) return code - MacroHZone;
    return code - MacroXZone;
}

// The macro whose "%" stands at pos, the longest name first ("%HNODE" before "%HNET"...), and
// its length with the "%"; -1 when none.
int MacroAt(std::string_view text, size_t pos, size_t& length) {
    int best = -1;
    length = 0;
    if (pos >= text.size() || text[pos] != '%') return -1;
    for (int code = MacroZone; code <= MacroTStatus; ++code) {
        std::string_view name = DirMacroName(code);
        // A candidate must be longer than the best so far, so the order of the codes does not
        // decide the result.
        if (name.size() + 1 <= length || pos + 1 + name.size() > text.size()) continue;
        if (plat::SameNameNoCase(text.substr(pos + 1, name.size()), name)) {
            best = code;
            length = name.size() + 1;
        }
    }
    return best;
}

// Position of the first macro at or after from; npos when none.
size_t FindMacro(std::string_view text, size_t from) {
    // A "%" that begins no known macro is passed over and stays literal text.
    for (size_t pos = text.find('%', from); pos != std::string_view::npos; pos = text.find('%', pos + 1)) {
        size_t length;
        if (MacroAt(text, pos, length) >= 0) return pos;
    }
    return std::string_view::npos;
}

bool IsWildPart(const std::string& part) {
    // "50*" counts as open too; its limit is applied when a directory name is read back.
    return part.find('*') != std::string::npos;
}

std::string MacroValue(int code, uint32_t value) {
    if (code <= MacroPoint) return DwordToStr(value);
    // The zone is tested before the range because the range would take it in as well. The digit
    // counts have to agree with MacroClass, or a name made here would not be found by a search.
    if (code == MacroHZone) return HexStr3(value);
    if (code <= MacroHPoint) return HexStr4(value);
    if (code == MacroXZone || code == MacroXPoint) return Base32Str2(value);
    return Base32Str3(value);
}

std::string MacroClass(int code) {
    // No class holds a group of its own: Resolve wraps each in one group and finds it again by
    // number, so an extra group would shift all that follow.
    if (code <= MacroPoint) return "\\d{1,5}";
    if (code == MacroHZone) return "[a-fA-F0-9]{3}";
    if (code <= MacroHPoint) return "[a-fA-F0-9]{4}";
    if (code == MacroXZone || code == MacroXPoint) return "[a-vA-V0-9]{2}";
    if (code == MacroStatus) return "[CDNHcdnh]";
    if (code == MacroTStatus) return "[CDNHcdnh]{0,1}";
    return "[a-vA-V0-9]{3}";
}

int32_t ReadMacroValue(int code, const std::string& text) {
    if (code <= MacroPoint) {
        // Five digits allow up to 99999, so the limit is tested while the value is still unsigned.
        // The other bases are left to the caller's range check.
        uint32_t v = DecToInt(text);
        return v > static_cast<uint32_t>(MaxFidoAddrPart) ? -1 : static_cast<int32_t>(v);
    }
    if (code <= MacroHPoint) return HexToInt(text);
    return Base32ToInt(text);
}

// The regular-expression text of the literal characters of a component.
void AddLiteral(std::string& pattern, char c) {
    // The template's wildcards become their regular-expression forms. Other characters that are
    // not letters or digits are written as codes, so a "." becomes \x2E and matches only a dot.
    if (c == '*')
        pattern += ".*";
    else if (c == '?')
        pattern += '.';
    else if (c == TildeLiteralMark)
        pattern += '~';
    else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        pattern += c;
    else
        pattern += "\\x" + HexStr2(static_cast<unsigned char>(c));
}

// The text of a raw section between its marks (two hex digits a character).
std::string DecodeSection(std::string_view hex) {
    std::string out;
    // A single digit left at the end is dropped: "2E5" gives just ".".
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(HexToInt(hex.substr(i, 2)));
    return out;
}

// A resolved directory name: a raw section is a pattern, not a name, so outside the match it
// stands for nothing; a literal tilde mark is the tilde again.
std::string FinalName(std::string_view encoded) {
    std::string out;
    bool inSection = false;
    for (char c : encoded) {
        // The same mark opens and closes a section, so one that is never closed drops the rest of
        // the name.
        if (c == TildeSectionMark)
            inSection = !inSection;
        else if (!inSection)
            out += c == TildeLiteralMark ? '~' : c;
    }
    return out;
}

// Lives for one request and owns neither the request nor the collection; both must outlast it.
struct TResolver {
    const TFileBoxDirRequest& Request;
    TFileBoxDirColl& Into;

    bool Fail(std::string text) const {
        if (Request.ErrorText) *Request.ErrorText = std::move(text);
        return false;
    }

    bool Resolve(const Ta4s& parts, int32_t flavour, const std::string& templ, size_t from);
    bool Final(const Ta4s& parts, int32_t flavour, const std::string& dir);
};

// An open macro of the component. Its index in the list plus one is the number of its capture
// group.
struct TField {
    int Code;
};

bool TResolver::Resolve(const Ta4s& parts, int32_t flavour, const std::string& templ, size_t from) {
    // Text before from is settled and not searched again.
    size_t first = FindMacro(templ, from);
    if (first == std::string::npos) return Final(parts, flavour, FinalName(templ));
    // For "/out/%ZONE/%NET" the macro is at 5 and the next "/" at 10, so parent is "/out/",
    // component "%ZONE" and rest "/%NET".
    size_t compStart = templ.rfind('/', first);
    compStart = compStart == std::string::npos ? 0 : compStart + 1;
    size_t compEnd = templ.find('/', first);
    if (compEnd == std::string::npos) compEnd = templ.size();
    std::string parent = templ.substr(0, compStart);
    std::string component = templ.substr(compStart, compEnd - compStart);
    std::string rest = templ.substr(compEnd);

    // Fill the component: concrete parts give their value, "*" parts become fields that the
    // names of the existing directories give back.
    std::string filled, pattern;
    std::vector<TField> fields;
    for (size_t pos = 0; pos < component.size();) {
        char c = component[pos];
        if (c == TildeSectionMark) {
            // The name keeps the section encoded, marks included, for FinalName to drop later,
            // while the pattern gets its decoded text. Without a closing mark the section runs to
            // the end of the component.
            size_t close = component.find(TildeSectionMark, pos + 1);
            if (close == std::string::npos) close = component.size();
            filled += component.substr(pos, close + 1 - pos);
            pattern += DecodeSection(std::string_view(component).substr(pos + 1, close - pos - 1));
            pos = close + 1;
            continue;
        }
        size_t length;
        int code = MacroAt(component, pos, length);
        if (code < 0) {
            filled += c;
            AddLiteral(pattern, c);
            ++pos;
            continue;
        }
        pos += length;
        if (IsStatusMacro(code)) {
            // With any flavour allowed, the letter is read from the directory names. %TSTATUS may
            // match nothing, hence its place at the end; with a set flavour the text is known and
            // it may stand anywhere.
            if (flavour == FlavourAny) {
                if (code == MacroTStatus && pos != component.size())
                    return Fail(LngStr(LngFileBoxStatusNotAtEnd));
                fields.push_back({code});
                pattern += "(" + MacroClass(code) + ")";
            } else {
                std::string letter =
                    code == MacroStatus ? std::string(1, FlavourToChar(flavour)) : FlavourToStr(flavour);
                filled += letter;
                pattern += letter;
            }
            continue;
        }
        // A part read from an earlier component is concrete by now, so a second %ZONE further down
        // has to repeat the same zone.
        const std::string& part = parts[static_cast<size_t>(PartOfMacro(code))];
        if (IsWildPart(part)) {
            fields.push_back({code});
            pattern += "(" + MacroClass(code) + ")";
        } else {
            std::string value = MacroValue(code, DecToInt(part));
            filled += value;
            pattern += value;
        }
    }

    // Matches are gathered first and followed after the block, so neither the locked expression
    // nor the open directory is held while Resolve calls itself.
    std::vector<std::pair<Ta4s, int32_t>> found;
    std::vector<std::string> names;
    // With nothing open the name is taken as it stands and the disk is not asked, so the directory
    // need not exist.
    if (fields.empty()) {
        found.emplace_back(parts, flavour);
        names.push_back(filled);
    } else {
        // The anchors make the whole name match, not a piece of it, and case is ignored.
        TLockedRegExp re = AcquireRegExp("(?i)^" + pattern + "$");
        plat::DirSearch search;
        std::string dir = parent.empty() ? std::string(".") : StripBackslash(FinalName(parent));
        // A parent that cannot be opened yields no matches and is not reported as a failure.
        if (search.Open(dir)) {
            plat::DirEntry entry;
            while (search.Next(entry)) {
                if (!entry.IsDirectory || re->Exec(entry.Name) <= 0) continue;
                Ta4s newParts = parts;
                int32_t newFlavour = flavour;
                bool ok = true;
                for (size_t i = 0; i < fields.size() && ok; ++i) {
                    // Group 0 is the whole match, so field 0 reads group 1.
                    std::string text = re->MatchStr(static_cast<int>(i) + 1);
                    int code = fields[i].Code;
                    if (code == MacroStatus) {
                        newFlavour = text.empty() ? 0 : FlavourFromChar(text[0]);
                        ok = newFlavour != 0 && newFlavour != FlavourAny;
                    } else if (code == MacroTStatus) {
                        // A written "N" is no flavour here: normal is the empty text.
                        newFlavour = text.empty() ? FlavourNormal : FlavourFromChar(text[0]);
                        ok = text.empty() || (newFlavour != 0 && newFlavour != FlavourNormal);
                    } else {
                        int32_t value = ReadMacroValue(code, text);
                        size_t part = static_cast<size_t>(PartOfMacro(code));
                        // A mask part such as "50*" still limits what a directory may stand for.
                        ok = value >= 0 && value <= MaxFidoAddrPart &&
                             (parts[part] == "*" ||
                              MatchWildcard(DwordToStr(static_cast<uint32_t>(value)), parts[part]));
                        // Stored in decimal whatever the macro's base: "0050" read for %HNET
                        // becomes "80", the form that later components and Final expect.
                        if (ok) newParts[part] = DwordToStr(static_cast<uint32_t>(value));
                    }
                }
                // A directory that does not fit is passed over without an error.
                if (!ok) continue;
                found.emplace_back(newParts, newFlavour);
                names.push_back(entry.Name);
            }
        }
    }
    bool result = true;
    for (size_t i = 0; i < found.size(); ++i) {
        // The name is the one on the disk, whose case may differ from the template's.
        std::string next = parent + names[i];
        // Starting after next keeps a "%" in a directory's real name from being taken for a macro.
        // A failing branch does not stop the others; it only makes the result false.
        if (!Resolve(found[i].first, found[i].second, next + rest, next.size())) result = false;
    }
    return result;
}

bool TResolver::Final(const Ta4s& parts, int32_t flavour, const std::string& dir) {
    std::optional<TFidoAddress> addr = StrsToFidoAddr(parts);
    std::string addrText =
        addr ? FidoAddrStr(*addr) : parts[0] + ":" + parts[1] + "/" + parts[2] + "." + parts[3];
    // Tested before the checks for missing macros, so a directory already taken is reported with
    // its holder even when this address is incomplete.
    if (const TFileBoxDirRecord* other = Into.Find(dir)) {
        return Fail(FormatLng(LngFileBoxSharedDir, addrText, std::string(1, FlavourToChar(flavour)),
                              FidoAddrStr(other->Address), std::string(1, FlavourToChar(other->Flavour)),
                              dir));
    }
    if (!addr) {
        static constexpr std::string_view PartNames[] = {"zone", "net", "node", "point"};
        std::string missing;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (StrsToFidoAddr(Ta4s{parts[i], "0", "0", "0"})) continue;
            if (!missing.empty()) missing += ", ";
            missing += PartNames[i];
        }
        return Fail(FormatLng(LngFileBoxNoAddressMacro, missing));
    }
    if (flavour == FlavourAny) return Fail(LngStr(LngFileBoxNoStatusMacro));
    auto record = std::make_unique<TFileBoxDirRecord>();
    record->Address = *addr;
    record->Flavour = static_cast<uint8_t>(flavour);
    // The directory is the collection's key, so it is set before Insert and must not change
    // afterwards.
    record->Dir = dir;
    if (Request.Dir2) record->Dir2 = *Request.Dir2;
    if (Request.Mode) record->Mode = *Request.Mode;
    (void)Into.Insert(std::move(record));
    return true;
}

// The shorthands replaced (the short one first, as the directory macros do), then raw sections
// encoded so that no "/" inside one splits a component, then every "\" read as "/".
std::string PrepareTemplate(std::string_view templ) {
    std::string text(templ);
    std::string upper = UpperCase(text);
    for (std::string_view shorthand : {std::string_view("%STMAIL"), std::string_view("%LTMAIL")}) {
        size_t pos = upper.find(shorthand);
        if (pos == std::string::npos) continue;
        std::string_view expansion = shorthand == "%STMAIL" ? StMail : LtMail;
        while (pos != std::string::npos) {
            text.replace(pos, shorthand.size(), expansion);
            // The upper-case copy is only for searching and must agree with text on offsets, which
            // the replacement has just moved.
            upper = UpperCase(text);
            pos = upper.find(shorthand, pos + expansion.size());
        }
        break;
    }
    // Encoding first also protects a "\" inside a section: the \x2E in the expansion of %LTMAIL
    // would otherwise become "/x2E".
    return ForwardSlashes(EncodeTildeSections(text));
}

} // namespace

bool GetFileBoxDirColl(const TFileBoxDirRequest& request, TFileBoxDirColl& into) {
    Ta4s parts;
    // A bad mask returns false without setting ErrorText.
    if (!SplitFidoAddr(request.AddrMask, parts, true)) return false;
    TResolver resolver{request, into};
    return resolver.Resolve(parts, request.Flavour, PrepareTemplate(request.Template), 0);
}
