/*
 * Turns request lines into records and decides which files may answer them. ParseReqLines trims
 * each line and hands it to ParseReqLine, which sets the kind, name, password and time.
 * TReqRec::Add later tests each offered file against those fields and creates the file list with
 * the first one accepted, so a nil list means no answer.
 */
#include "config/inbound/ReqLines.h"

#include <charconv>
#include <limits>

#include "core/base/xBase.h"
#include "core/text/xText.h"

namespace {

constexpr int MaxReqTokens = 3;

// "+" or "-" and decimal digits, in the range of a signed 32-bit time once negated.
bool ParseReqTime(std::string_view text, int64_t& value) {
    // The caller has already seen the sign, so text is not empty. A second sign is refused here
    // because from_chars would itself accept a minus: "--5" would otherwise pass.
    bool negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value > std::numeric_limits<int32_t>::max()) return false;
    if (negative) value = -value;
    return true;
}

bool HasDirectoryPart(std::string_view name) {
    return name.find_first_of("/\\") != std::string_view::npos || HasDriveLetter(name);
}

std::unique_ptr<TReqRec> ParseReqLine(const std::string& line) {
    auto rec = std::make_unique<TReqRec>();
    std::string rest = line;
    std::string name = CutToken(rest, ' ');
    bool recognised = UnescapeBackslash(name);
    bool hasTime = false;
    int64_t time = 0;
    // The password counts only directly after the name: "A.ZIP !pw +100" is recognised, "A.ZIP
    // +100 !pw" is not. A second time also makes the line unrecognised.
    for (int i = 1; i < MaxReqTokens && recognised && !rest.empty(); ++i) {
        std::string token = CutToken(rest, ' ');
        if (token.front() == '!' && i == 1) {
            rec->Password = token.substr(1);
        } else if ((token.front() == '+' || token.front() == '-') && !hasTime) {
            hasTime = true;
            recognised = ParseReqTime(token, time);
        } else {
            recognised = false;
        }
    }
    // Length and directory parts are tested on the unescaped name, so an escaped separator is
    // caught too.
    if (!recognised || name.size() > MaxReqNameLength || HasDirectoryPart(name)) {
        // A fresh record drops any password or time already taken from the line.
        rec = std::make_unique<TReqRec>();
        rec->Name = line;
        return rec;
    }
    rec->Name = std::move(name);
    if (!hasTime) {
        rec->Kind = TReqKind::Plain;
    } else if (time < 1) {
        rec->Kind = TReqKind::NotNewer;
        // "-86400" arrives as -86400 and is kept as NotNewer with Time 86400.
        rec->Time = static_cast<int32_t>(-time);
    } else {
        rec->Kind = TReqKind::Newer;
        rec->Time = static_cast<int32_t>(time);
    }
    return rec;
}

} // namespace

void TReqRec::Add(const std::string& placePassword, int32_t attr, int64_t size, uint32_t time,
                  const std::string& path) {
    if (!placePassword.empty() && placePassword != Password) return;
    // Widened so that an unsigned file time and the signed limit compare by value. With Time 1000,
    // a file of time 1000 suits NotNewer and one of 1001 suits Newer.
    const auto t = static_cast<int64_t>(time);
    switch (Kind) {
    case TReqKind::Plain:
        break;
    case TReqKind::Newer:
        if (t <= Time) return;
        break;
    case TReqKind::NotNewer:
        if (t > Time) return;
        break;
    default:
        GlobalFail("TReqRec.Add(\"%s\",\"%s\",...) unknown Typ", Name, path);
    }
    if (!Files) Files = std::make_unique<TColl>();
    auto file = std::make_unique<TReqFile>();
    file->Attr = attr;
    file->Size = size;
    file->Time = time;
    file->Path = path;
    Files->Add(std::move(file));
}

void TReqRec::AddAlias(const std::string& command) {
    if (!Aliases) Aliases = std::make_unique<TStringColl>();
    Aliases->Add(command);
}

std::unique_ptr<TColl> ParseReqLines(const TStringColl& lines) {
    std::unique_ptr<TColl> result;
    for (int64_t i = 0; i < lines.Count(); ++i) {
        std::string line = TrimBlanks(lines.StringAt(i));
        if (line.empty() || line.size() > MaxReqLineLength) continue;
        if (!result) result = std::make_unique<TColl>();
        // Unrecognised lines get a record as well, in the order of the request.
        result->Add(ParseReqLine(line));
    }
    return result;
}
