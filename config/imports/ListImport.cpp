/*
 * Reads the auxiliary password and override files and puts their entries in use for the running
 * program. AuxFileName takes the file name from the configuration, ReadListFile gathers the lines
 * of that file and its includes, and a callback turns each accepted line into a record. Messages
 * collect in a TListRead and are logged in one go after the reading. The finished list replaces
 * the old one by Exchange; when the main file is missing or refused, the old list stays in use.
 */
#include "config/imports/ListImport.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "config/imports/ImportLog.h"
#include "config/imports/ImportedOverrides.h"
#include "config/imports/ImportedPasswords.h"
#include "config/nodelist/AdvNodeLookup.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "core/base/xBase.h"
#include "core/ftn/xFido.h"
#include "core/io/xIo.h"
#include "core/text/xText.h"
#include "platform/DirectoryCalls.h"
#include "platform/FileOpen.h"
#include "platform/Ownership.h"

namespace {

// The blank at the end belongs to the prefix, and the prefix's length is where the file name
// starts.
constexpr std::string_view IncludePrefix = "INCLUDE ";

// Orders the paths already seen; two that compare equal count as one file.
struct TNoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return CompareStrings(a, b, true) < 0;
    }
};

struct TListRead {
    std::vector<std::string> Messages;
    // In the order read.
    std::vector<std::string> Files;
};

TPrivateGroupCheck& PrivateGroupCheck() {
    static TPrivateGroupCheck check;
    return check;
}

// A check installed by SetPrivateGroupCheck replaces the platform's own.
bool IsPrivateGroup(uint32_t group) {
    const TPrivateGroupCheck& check = PrivateGroupCheck();
    return check ? check(group) : plat::IsOwnPrivateGroup(group);
}

// Appends the lines of a file we own and no one else can write (its group may, when the group is
// ours alone); false with the reason otherwise.
bool ReadTrustedLines(const std::string& path, std::vector<std::string>& lines, std::string& why) {
    // A device or a pipe could block the main thread for good.
    if (plat::PathExists(path) && !plat::RegularFileExists(path)) {
        why = path + " is not a regular file: skipped";
        return false;
    }
    // The check below works on the open handle, so it judges the very file that is then read, even
    // if the path comes to name another one meanwhile.
    std::unique_ptr<TDosStream> stream = OpenReadStream(path);
    if (!stream) {
        SetSysErrorMsg(path);
        why = GetErrorMsg();
        return false;
    }
    uint32_t group = 0;
    switch (plat::CheckOpenFileTrust(stream->Handle(), &group)) {
    case plat::FileTrust::Trusted:
        break;
    case plat::FileTrust::WritableByGroup:
        if (IsPrivateGroup(group)) break;
        why = path + " can be written by the members of its group " + plat::GroupName(group) +
              ", which is not its owner's own: skipped";
        return false;
    case plat::FileTrust::OwnedByOther:
        why = path + " is owned by another user: skipped";
        return false;
    case plat::FileTrust::WritableByOthers:
        why = path + " can be written by other users: skipped";
        return false;
    case plat::FileTrust::Unreadable:
        SetSysErrorMsg(path);
        why = GetErrorMsg();
        return false;
    }
    std::unique_ptr<TTextReader> reader = CreateTextReader(stream.get());
    // Collected apart and added to lines only at the end, so a file that fails halfway leaves no
    // entries behind.
    std::vector<std::string> read;
    std::string line;
    while (reader && reader->ReadLine(line)) read.push_back(line);
    if (reader && !reader->ReadFailed()) {
        lines.insert(lines.end(), read.begin(), read.end());
        return true;
    }
    why = path + " could not be read whole";
    return false;
}

// Time ranges after the first "," of a nodes line become worktime flags.
std::string RewriteNodeLine(const std::string& line) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) return line;
    // "2:5020/1|555,CM,XA" splits into the head "2:5020/1|555," and the items "CM" and "XA"; only
    // "CM" is tried as a time range, and an item that yields no flags stays as it was.
    std::string rest = line.substr(comma + 1);
    std::vector<std::string> items;
    for (;;) {
        const size_t next = rest.find(',');
        items.push_back(rest.substr(0, next));
        if (next == std::string::npos) break;
        rest.erase(0, next + 1);
    }
    std::string out = TrimBlanks(line.substr(0, comma + 1));
    for (size_t i = 0; i < items.size(); ++i) {
        std::string& item = items[i];
        if (item.find('-') != std::string::npos || item.find("CM") != std::string::npos) {
            const std::string flags = TimeRangesToTFlags(item, false);
            if (!flags.empty()) item = "U," + flags;
        }
        if (i > 0) out += ",";
        out += item;
    }
    return out;
}

// Unescaped and trimmed; false for a bad escape.
bool TakeSide(std::string text, std::string& side) {
    // Unescaping comes after the split at "|", so an escaped bar is part of the value. Trimming
    // comes last, so it takes unescaped blanks at the ends as well.
    if (!UnescapePercent(text)) return false;
    side = TrimBlanks(text);
    return true;
}

using TListLine =
    std::function<void(const std::string& left, const std::string& right, const std::string& line)>;

// Reads path and the files it includes, handing every entry line on. False when the main file
// is missing or refused.
bool ReadListFile(const std::string& path, bool nodes, TListRead& read, const TListLine& take) {
    // A missing main file gives no message, unlike a refused one.
    if (!plat::RegularFileExists(path)) return false;
    std::vector<std::string> lines;
    std::string why;
    if (!ReadTrustedLines(path, lines, why)) {
        read.Messages.push_back(why);
        return false;
    }
    // "file:line" of every line, for the messages about lines left out; the line itself may
    // hold a password.
    std::vector<std::string> origins;
    const auto noteOrigins = [&](const std::string& file) {
        for (size_t n = 1; origins.size() < lines.size(); ++n) origins.push_back(Format("%s:%d", file, n));
    };
    noteOrigins(path);
    if (nodes)
        for (std::string& line : lines) line = RewriteNodeLine(line);
    // Holding the main file from the start keeps a file that includes itself, or two that include
    // each other, from looping.
    std::set<std::string, TNoCaseLess> seen{plat::AbsolutePath(path)};
    read.Files.push_back(path);
    const std::string_view sides = nodes ? "an address and an override" : "addresses and a password";
    // An index and a fresh size() each round, because an include appends to lines within the loop.
    // Included lines therefore come after the rest of the including file, and as FindOverride
    // takes the first match, an override in the main file wins over one in its include.
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = TrimBlanks(lines[i]);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (HasUpperPrefix(IncludePrefix, line)) {
            const std::string name = ExpandHomePath(TrimBlanks(line.substr(IncludePrefix.size())));
            // A refused file is remembered too, so including it again gives no second message.
            if (!seen.insert(plat::AbsolutePath(name)).second) continue;
            if (ReadTrustedLines(name, lines, why)) {
                read.Files.push_back(name);
                noteOrigins(name);
            } else {
                read.Messages.push_back(why);
            }
            continue;
        }
        const auto leaveOut = [&](std::string_view reason) {
            read.Messages.push_back(Format("%s: %s: line skipped", origins[i], reason));
        };
        const size_t bar = line.find('|');
        if (bar == std::string::npos) {
            leaveOut(Format("no \"|\" between %s", sides));
            continue;
        }
        // Text after a second "|" is ignored: in "2:5020/1|host|note" the bars are at 8 and 13,
        // and the value has 13 - 8 - 1 = 4 characters.
        const size_t second = line.find('|', bar + 1);
        std::string left, right;
        if (!TakeSide(line.substr(0, bar), left) ||
            !TakeSide(
                line.substr(bar + 1, second == std::string::npos ? std::string::npos : second - bar - 1),
                right)) {
            leaveOut("a bad % escape");
            continue;
        }
        // Tested after trimming, so a side of nothing but blanks counts as missing.
        if (left.empty() || right.empty()) {
            leaveOut(Format("it lacks %s", left.empty() ? (nodes ? "the address" : "the addresses")
                                                        : (nodes ? "the override" : "the password")));
            continue;
        }
        take(left, right, line);
    }
    // Refused includes and skipped lines do not change the result.
    return true;
}

std::string JoinFiles(const std::vector<std::string>& files) {
    std::string joined;
    for (const std::string& f : files) joined += (joined.empty() ? "" : ", ") + f;
    return joined;
}

void LogMessages(const TListRead& read, std::string_view prefix) {
    for (const std::string& m : read.Messages) LogImportNote(std::string(prefix) + m);
}

std::string AuxFileName(bool passwords, bool dialup) {
    // The lock lasts only until the name has been copied out, so it is not held while the file is
    // read.
    TCfgLock lock;
    if (!CfgExists()) return {};
    const TAuxFileColl* coll = passwords ? static_cast<const TAuxFileColl*>(Cfg().Passwords.get())
                               : dialup  ? static_cast<const TAuxFileColl*>(Cfg().DialupNodeOvrs.get())
                                         : static_cast<const TAuxFileColl*>(Cfg().IPNodeOvrs.get());
    return coll ? TrimBlanks(coll->AuxFile) : std::string();
}

void ImportOverridesOfSide(bool dialup) {
    const std::string name = AuxFileName(false, dialup);
    if (name.empty()) return;
    std::unique_ptr<TAbsNodeOvrColl> list;
    if (dialup)
        list = std::make_unique<TDialupNodeOvrColl>();
    else
        list = std::make_unique<TIPNodeOvrColl>();
    if (!ImportNodeOverrides(*list, ExpandHomePath(name), dialup)) return;
    // Must precede ClearNodeCache: a node cached again in between would otherwise still get the
    // old ways.
    ImportedOverrides(dialup).Exchange(std::move(list)).reset();
    // Cached nodes carry the ways of the old list.
    ClearNodeCache();
    PostMainMsg(WM_REBUILD_LINE_MENUS);
}

} // namespace

void ImportPasswordList() {
    const std::string name = AuxFileName(true, false);
    if (name.empty()) return;
    auto list = std::make_unique<TPasswordColl>();
    TListRead read;
    const bool found =
        ReadListFile(ExpandHomePath(name), false, read,
                     [&](const std::string& left, const std::string& right, const std::string&) {
                         // The callback leaves its third argument, the whole line, unnamed, since
                         // it holds the password and must not reach the messages.
                         std::string errText;
                         std::unique_ptr<TFidoAddrColl> addrs = ParseAddrListMsg(left, &errText);
                         if (!addrs) {
                             read.Messages.push_back(errText);
                             return;
                         }
                         auto rec = std::make_unique<TPasswordRec>();
                         rec->List.reset(std::move(addrs));
                         rec->Password = right;
                         list->Add(std::move(rec));
                     });
    // The summary comes before the list is moved away, as it still needs the count.
    if (found)
        read.Messages.push_back(
            Format("%d password(s) imported from %s", list->Count(), JoinFiles(read.Files)));
    LogMessages(read, "PWD-IMPORT: ");
    if (found) ImportedPasswords().Exchange(std::move(list)).reset();
}

// False leaves target untouched, since no line is handed on before the main file has been
// accepted. The count logged is that of the whole target, which ImportOverridesOfSide passes in
// empty.
bool ImportNodeOverrides(TAbsNodeOvrColl& target, const std::string& fileName, bool dialup) {
    TListRead read;
    const bool found =
        ReadListFile(fileName, true, read,
                     [&](const std::string& left, const std::string& right, const std::string& line) {
                         std::string errText;
                         std::optional<TFidoAddress> addr = ParseFidoAddrMsg(left, &errText);
                         if (!addr) {
                             read.Messages.push_back(errText);
                             return;
                         }
                         std::string badWay;
                         // The override is taken whole or not at all, and a bad one costs only its
                         // own line.
                         if (!CheckOverride(right, dialup, &badWay, &errText)) {
                             read.Messages.push_back(Format("%s - %s (%s)", line, errText, badWay));
                             return;
                         }
                         auto rec = std::make_unique<TNodeOvr>();
                         rec->Addr = *addr;
                         rec->Ovr = right;
                         target.Add(std::move(rec));
                     });
    if (found)
        read.Messages.push_back(Format("%d %s node override(s) imported from %s", target.Count(),
                                       dialup ? "dial-up" : "TCP/IP", JoinFiles(read.Files)));
    LogMessages(read, "OVR-IMPORT: ");
    return found;
}

void SetPrivateGroupCheck(TPrivateGroupCheck check) {
    // Assigns through the reference to the shared check; an empty one brings back the platform's
    // test.
    PrivateGroupCheck() = std::move(check);
}

void ImportDialupOverrides() {
    ImportOverridesOfSide(true);
}

void ImportIPOverrides() {
    ImportOverridesOfSide(false);
}
