/*
 * Reads other mailers' files into import records. A text configuration is taken line by line:
 * trimmed, stripped of its comment, split into words and handed to the statement parser of its
 * kind. An include statement comes back through ReadNamed into ReadFile, so nested files share one
 * reader object with its record list, default address, set of files read and current position for
 * messages. FrontDoor's binary password file has a separate loop, and DoImportAlienCfg picks the
 * route by kind.
 */
#include "config/imports/AlienCfg.h"

#define KELVO_ALIEN_CFG_INTERNAL
#include "config/imports/AlienCfgReader.h"

#include <array>
#include <cstdint>

#include "config/imports/ImportLog.h"
#include "core/base/xBase.h"
#include "core/io/xIo.h"
#include "core/text/xText.h"
#include "platform/DirectoryCalls.h"
#include "platform/FileOpen.h"

namespace {

constexpr size_t FrontDoorRecordSize = 18;
constexpr size_t FrontDoorPasswordSize = 8;

constexpr std::string_view MainDoorRefusal =
    "MainDoor links.md passwords cannot be imported: the way that file stores them is not known";

// Quotes have no meaning here: a quoted value with blanks in it comes out as several words, which
// the statement parsers must join or skip themselves.
TCfgWords SplitWords(std::string_view line) {
    TCfgWords words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

// The line without its comment, or empty when it is one.
std::string StripComment(std::string line, TImportKind kind) {
    switch (kind) {
    case TImportKind::BinkPlus:
        // A ";" starts a comment just at the beginning of the line, which the caller has already
        // trimmed; further in, "%;" is needed and a plain ";" stays part of the text.
        if (line.starts_with(';')) return {};
        line = line.substr(0, line.find("%;"));
        break;
    case TImportKind::BinkD: {
        // binkd's only comments: a word that begins with '#'; ';' separates hosts.
        const size_t hash = line.find('#');
        if (hash != std::string::npos && (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t'))
            line.resize(hash);
        break;
    }
    default:
        // Here a ";" ends the line wherever it stands; without one, find gives npos and substr
        // keeps the whole line.
        line = line.substr(0, line.find(';'));
    }
    return TrimBlanks(line);
}

// Low byte first: the bytes 0x05 0x01 give 0x0105, that is 261.
uint16_t Word16(const std::array<uint8_t, FrontDoorRecordSize>& rec, size_t at) {
    return static_cast<uint16_t>(rec[at] | (rec[at + 1] << 8));
}

} // namespace

void TAlienCfgReader::ReadFile(const std::string& fileName, TImportKind kind) {
    const std::string full = plat::AbsolutePath(ForwardSlashes(fileName));
    // The path is entered before the file is opened, so a file that includes itself, directly or
    // through others, stops here instead of recursing.
    if (!read_.insert(full).second) {
        LogImportNote(Format("Import: %s is included again, skipped", full));
        return;
    }
    // Each level keeps its includer's reader open, so the limit bounds open files as well as
    // recursion.
    if (depth_ >= MaxImportIncludeDepth) {
        LogImportNote(
            Format("Import: %s is included more than %d levels deep, skipped", full, MaxImportIncludeDepth));
        return;
    }
    // A device or a pipe could block the import for good.
    if (!plat::RegularFileExists(full)) return;
    std::unique_ptr<TTextReader> reader = OpenTextReader(full);
    if (!reader) return;
    ++depth_;
    // A nested file overwrites where_; putting it back at the end keeps later messages of the
    // including statement at that statement's own position.
    const std::string includer = where_;
    std::string line;
    for (int number = 1; reader->ReadLine(line); ++number) {
        where_ = Format("%s:%d", full, number);
        // Trimmed before StripComment, which looks for a leading ";" at the very first character.
        line = TrimBlanks(line);
        if (line.empty()) continue;
        line = StripComment(std::move(line), kind);
        if (line.empty()) continue;
        TCfgWords words = SplitWords(line);
        const bool tmail = kind == TImportKind::TMail || kind == TImportKind::TMailSubst ||
                           kind == TImportKind::TMailSecurity;
        // A T-Mail line may begin with a word in square brackets, which is dropped: "[x] Address
        // 2:5020/1" is parsed as "Address 2:5020/1".
        if (tmail && words.front().size() >= 2 && words.front().front() == '[' && words.front().back() == ']')
            words.erase(words.begin());
        // A line that was just a bracketed word is empty by now, and the parsers read words[0]
        // without checking.
        if (words.empty()) continue;
        ParseLine(words, kind, full);
    }
    where_ = includer;
    --depth_;
}

void TAlienCfgReader::ParseLine(const TCfgWords& words, TImportKind kind, const std::string& fileName) {
    switch (kind) {
    case TImportKind::BinkD:
        BinkD(words, fileName);
        break;
    case TImportKind::BinkPlus:
        BinkPlus(words, fileName);
        break;
    case TImportKind::TMail:
        TMail(words, fileName);
        break;
    case TImportKind::Xenia:
        Xenia(words, fileName);
        break;
    case TImportKind::TMailSubst:
        TMailSubst(words);
        break;
    case TImportKind::TMailSecurity:
        TMailSecurity(words);
        break;
    default:
        GlobalFail("ImportAlienCfg");
    }
}

// A relative name is resolved against the directory of the including file, not the working
// directory.
void TAlienCfgReader::ReadNamed(const std::string& name, const std::string& includer, TImportKind kind) {
    const std::string path = ForwardSlashes(name);
    if (HasDriveLetter(path)) {
        LogImportNote(Format("Import: %s names a Windows drive, skipped", path));
        return;
    }
    std::string dir, file, ext;
    SplitPath(includer, dir, file, ext);
    ReadFile(ResolvePath(dir, path), kind);
}

void TAlienCfgReader::SetDefaultAddr(const std::string& text) {
    // The first address that parses wins: once def_ has its node, later address statements change
    // nothing, while one that does not parse leaves the next its chance.
    if (def_.NodeSet()) return;
    if (auto addr = ParseImportAddress(text, def_)) def_.Addr = *addr;
}

// Appends without merging: a node named by several statements gets several records, in the order
// they were read.
void TAlienCfgReader::Add(const TFidoAddress& addr, std::string dialup, std::string ip,
                          std::string password) {
    TImportRec rec;
    rec.Addr = addr;
    rec.DialupOvr = std::move(dialup);
    rec.IpOvr = std::move(ip);
    rec.Password = std::move(password);
    recs_.push_back(std::move(rec));
}

void TAlienCfgReader::Skip(const std::string& why) const {
    LogImportNote(Format("Import: %s: %s", where_, why));
}

void ImportAlienCfg(const std::string& fileName, TImportRecs& recs, TImportKind kind,
                    TImportDefaultAddr& def) {
    // The FrontDoor and MainDoor kinds lie inside the numeric range tested here, so they have to
    // be ruled out by name.
    if (kind == TImportKind::FrontDoor || kind == TImportKind::MainDoor || kind < TImportKind::BinkD ||
        kind > TImportKind::TMailSecurity)
        GlobalFail("ImportAlienCfg");
    TAlienCfgReader(recs, def).ReadFile(fileName, kind);
}

void ImportFrontDoorPasswords(const std::string& fileName, TImportRecs& recs) {
    std::unique_ptr<TDosStream> stream = OpenReadStream(fileName);
    if (!stream) return;
    std::array<uint8_t, FrontDoorRecordSize> rec{};
    size_t got = 0;
    while ((got = stream->Read(rec.data(), rec.size())) == rec.size()) {
        TImportRec imported;
        // Four 16-bit words at offsets 0, 2, 4 and 6 make the address and the eight bytes from 8
        // the password; the last two of the 18 are not read. A password that fills its field has
        // no terminator, so the size limit ends it.
        imported.Addr = SetFidoAddr(Word16(rec, 0), Word16(rec, 2), Word16(rec, 4), Word16(rec, 6));
        imported.Password =
            BufToStrTerm(reinterpret_cast<const char*>(rec.data() + 8), FrontDoorPasswordSize, '\0');
        recs.push_back(std::move(imported));
    }
    // got still holds the size of the read that ended the loop: a file of 40 bytes gives two
    // records and a note about 4 bytes, one of 36 bytes ends with 0 and no note.
    if (got > 0)
        LogImportNote(Format("Import: %s: %d byte(s) after the last whole record left out", fileName,
                             static_cast<int64_t>(got)));
}

bool DoImportAlienCfg(const std::string& fileName, TImportRecs& recs, int32_t kind, TImportDefaultAddr& def,
                      std::string* errText) {
    // The two T-Mail list kinds are reached through a T-Mail configuration's statements and fail
    // here as a starting kind. A true result means that the kind was handled, not that the file
    // could be opened.
    switch (static_cast<TImportKind>(kind)) {
    case TImportKind::BinkD:
    case TImportKind::BinkPlus:
    case TImportKind::TMail:
    case TImportKind::Xenia:
        ImportAlienCfg(fileName, recs, static_cast<TImportKind>(kind), def);
        return true;
    case TImportKind::FrontDoor:
        ImportFrontDoorPasswords(fileName, recs);
        return true;
    case TImportKind::MainDoor:
        LogImportNote(Format("Import of %s refused: %s", fileName, MainDoorRefusal));
        if (errText) *errText = std::string(MainDoorRefusal);
        return false;
    default:
        GlobalFail("DoImportAlienCfg");
    }
}
