/*
 * Chooses between the built-in search and an external processor, and carries out the whole
 * exchange with the latter through three temporary files. The request lines go into one, an empty
 * one waits for the response, and the SRIF file names both and describes the session. The
 * processor is created suspended with the SRIF path among its arguments, then run and waited for.
 * Its response list is sorted by leading signs into the three lists that QueueResponseLists takes.
 * A failure before the processor runs ends the exchange with nothing queued.
 */
#include "config/records/CfgContainer.h"
#include "config/records/MiscRecs.h"
#include "config/store/CfgStore.h"
#include "core/base/ErrorMsg.h"
#include "core/ftn/FidoAddrColl.h"
#include "core/io/TempFiles.h"
#include "core/text/Format.h"
#include "core/text/PathUtil.h"
#include "core/text/StrUtil.h"
#include "engine/events/ExtProcesses.h"
#include "engine/log/AbstractLogger.h"
#include "engine/requests/FileRequests.h"
#include "engine/requests/RequestProcess.h"
#include "engine/traffic/TrafficHost.h"
#include "platform/CommandLine.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/FileMoves.h"
#include "platform/StoredFiles.h"
#include "protocols/RemoteText.h"

namespace {

// A response list is a list of paths: anything this large is not one.
constexpr int64_t MaxResponseListSize = int64_t(4) << 20;

std::string_view SessionTypeName(uint8_t type) {
    switch (type) {
    case SessionTypeFts1:
        return "FTS-0001";
    case SessionTypeWaZoo:
        return "EMSI";
    case SessionTypeBinkP:
        return "BinkP";
    default:
        return "???";
    }
}

// The exchange's files, removed on every way out: the SRIF file holds the session password.
struct TSrifFiles {
    // An empty name means there is nothing to remove: the file was not created yet, or
    // RemoveLogged has dealt with it.
    std::string Request, Response, Srif;
    ~TSrifFiles() {
        for (const std::string* name : {&Srif, &Response, &Request})
            if (!name->empty()) (void)plat::RemoveFile(*name);
    }
};

// When the file can't be created the name is cleared, so the cleanup has nothing to look for. When
// writing fails the name stays, because the file exists by then and the caller's TSrifFiles must
// remove it.
bool WriteTempFile(TTrafficHost& host, const std::string& dir, std::string_view prefix,
                   const std::string& text, std::string& name) {
    plat::File file = CreateTempFile(dir, prefix, name);
    if (!file) {
        host.Log(0, FormatSysError(MakeFullPath(dir, std::string(prefix)), plat::LastError()));
        name.clear();
        return false;
    }
    // Closing is checked as well, since a write error may show only then, and the processor has to
    // find the file complete.
    if (!plat::WriteHandle(file.get(), text.data(), text.size()) || !file.Close()) {
        host.Log(0, FormatSysError(name, plat::LastError()));
        return false;
    }
    return true;
}

// The removal for the normal way out, where a failure is logged; clearing the name keeps the
// destructor from trying again.
void RemoveLogged(TTrafficHost& host, std::string& name) {
    if (!plat::RemoveFile(name)) host.Log(0, FormatSysError(name, plat::LastError()));
    name.clear();
}

// Sorts the processor's answer by the first character of each line. A list that can't be read
// leaves all three collections empty, so nothing is queued.
void ReadResponseList(TTrafficHost& host, const std::string& path, TStringColl& deleteAfter,
                      TStringColl& keep, TStringColl& temporary) {
    std::string bytes;
    if (plat::ReadWholeFile(path, bytes, MaxResponseListSize) != plat::WholeFileStatus::Read) {
        host.Log(0, FormatSysError(path, plat::LastError()));
        return;
    }
    std::string_view rest = bytes;
    while (!rest.empty()) {
        // A last line without a newline is still taken: the search gives npos, the line gets
        // everything left, and the loop ends.
        const size_t end = rest.find('\n');
        std::string line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Strips the CR of a CRLF ending and trailing blanks, which would otherwise become part of
        // the path. The line "+/pub/a.zip \r" puts "/pub/a.zip" on the keep list; blanks inside a
        // path stay.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.pop_back();
        if (line.empty()) continue;
        TStringColl* list = line[0] == '+'   ? &keep
                            : line[0] == '-' ? &temporary
                            : line[0] == '=' ? &deleteAfter
                                             : nullptr;
        // Unlike a mask of RunRequestProcessors, a line without a sign has no default list and is
        // skipped.
        if (!list) {
            host.Log(3, Format("Unrecognized SRIF response \"%s\"", EscapeRemoteText(line)));
            continue;
        }
        line.erase(0, 1);
        host.Log(4, Format("Attached \"%s\"", line));
        list->Add(line);
    }
}

// Fills the digits from the right, four bits at a time: 0x1A2B gives "00001A2B".
std::string UpperHex8(uint32_t value) {
    std::string hex(8, '0');
    for (size_t i = hex.size(); i-- > 0; value >>= 4) hex[i] = "0123456789ABCDEF"[value & 15];
    return hex;
}

} // namespace

// A site name of "A\r\nDTE 1" becomes "A  DTE 1" and stays on its own line. The cast matters where
// char is signed: without it bytes from 0x80 up would compare as negative and be blanked too.
std::string SrifValue(std::string_view text) {
    std::string value(text);
    for (char& c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return value;
}

// The main address makes the first AKA line and the others follow it. A protected session is told
// as listed whatever the Listed flag says; TRANX is left out when it is 0, and Password when the
// session is not protected.
std::string SrifText(const TSrifFacts& facts, const std::string& mainAka,
                     const std::vector<std::string>& otherAkas, uint32_t baud, uint8_t sessionType,
                     const std::string& requestList, const std::string& responseList) {
    std::string text = Format("Sysop %s\r\n", SrifValue(facts.Sysop));
    text += Format("AKA %s\r\n", mainAka);
    for (const std::string& aka : otherAkas) text += Format("AKA %s\r\n", aka);
    text += Format("Baud %d\r\nTime -1\r\nRequestList %s\r\nResponseList %s\r\nRemoteStatus %s\r\n"
                   "SystemStatus %s\r\nSessionProtocol %s\r\nSite %s\r\nLocation %s\r\nPhone %s\r\n"
                   "DTE %d\r\nPORT %d\r\nMailer %s\r\nMailerCode %s\r\nSerialNumber %s\r\nVersion %s\r\n"
                   "SessionType %s\r\n",
                   baud, requestList, responseList, facts.Protected ? "PROTECTED" : "UNPROTECTED",
                   facts.Protected || facts.Listed ? "LISTED" : "UNLISTED", facts.SessionProtocol,
                   SrifValue(facts.Site), SrifValue(facts.Location), SrifValue(facts.Phone), facts.Dte,
                   facts.PortNumber, SrifValue(facts.Mailer), SrifValue(facts.MailerCode),
                   SrifValue(facts.SerialNumber), SrifValue(facts.Version), SessionTypeName(sessionType));
    for (const std::string& aka : facts.OurAkas) text += Format("OurAKA %s\r\n", aka);
    if (facts.Tranx != 0) text += "TRANX " + UpperHex8(facts.Tranx) + "\r\n";
    if (facts.Protected) text += Format("Password %s\r\n", facts.Password);
    return text;
}

// Leaves the new process suspended, so that RunRequestProcess can mark the line busy and flush its
// log before the program runs. On success the caller has to resume it.
bool DoCreateSRIFProcess(std::string_view command, const std::string& srifPath, TAbstractLogger& logger,
                         TProcessInformation& process) {
    std::string text(command);
    TCommandPrefixes prefixes;
    if (!ParseCommandPrefixes(text, prefixes)) {
        logger.Log(0, Format("DoCreateSRIFProcess(%s) failed", command));
        return false;
    }
    if (prefixes.FileFlag) {
        logger.Log(0, "File-flags are not allower for SRIF");
        return false;
    }
    // Split first, then the path put in: it stays one argument whatever it holds.
    std::vector<std::string> args = plat::SplitCommandLine(text);
    // At least one argument is needed, as the program's directory is taken from args[0].
    if (args.empty()) {
        logger.Log(0, Format("DoCreateSRIFProcess(%s) failed", command));
        return false;
    }
    // With the command "proc -s %SRIF%" and the path "/tmp/my dir/srf1", the third argument is the
    // whole path, blank included.
    for (std::string& arg : args) ReplaceAll(arg, "%SRIF%", srifPath);
    const uint32_t flags =
        prefixes.PriorityClass | CreateSuspendedFlag | (prefixes.Detached ? DetachedProcessFlag : 0);
    return ExecProcessArgs(args, process, nullptr, prefixes.Show, flags, {}, ProgramDir(args[0]));
}

void BuildSrifRequest(TRequestSession& s, const TStringColl& lines, const std::string& command,
                      const std::string& workDir) {
    TTrafficHost& host = s.Host;
    std::string requestText;
    for (int64_t i = 0; i < lines.Count(); ++i) {
        host.Log(4, Format("Requested \"%s\"", EscapeRemoteText(lines.StringAt(i))));
        // The processor gets the line as it was received; only the log shows it escaped.
        requestText += lines.StringAt(i) + "\r\n";
    }
    host.MarkDisplayChanged();
    TSrifFiles files;
    // The response file is made in advance, so a processor that has nothing to offer and writes
    // nothing leaves an empty list to read, not a missing file.
    if (!WriteTempFile(host, workDir, "req", requestText, files.Request) ||
        !WriteTempFile(host, workDir, "rsp", "", files.Response))
        return;
    std::vector<std::string> otherAkas;
    const TFidoAddress main = host.RemoteMain();
    // The main address is left out here because SrifText writes it separately; without an address
    // list it is the only one told.
    if (const TFidoAddrColl* addrs = host.RemoteAddrs())
        for (int64_t i = 0; i < addrs->Count(); ++i)
            if (!(addrs->Addr(i) == main)) otherAkas.push_back(FidoAddrStr(addrs->Addr(i)));
    const std::string srif = SrifText(s.Facts, FidoAddrStr(main), otherAkas, host.ConnectSpeed(),
                                      host.SessionType(), files.Request, files.Response);
    if (!WriteTempFile(host, workDir, "srf", srif, files.Srif)) return;
    TProcessInformation process;
    if (!DoCreateSRIFProcess(command, files.Srif, host.Logger(), process)) {
        host.LogThreadError();
        return;
    }
    host.Log(4, Format("Executing SRIF ERP \"%s\" (PID=%x)", command, process.ProcessId));
    RunRequestProcess(s, process);
    TStringColl deleteAfter, keep, temporary;
    // Has to come before the removals below, which delete the response file.
    ReadResponseList(host, files.Response, deleteAfter, keep, temporary);
    // Failures are logged for these two only; the request file goes when the scope ends, where a
    // failure passes silently.
    RemoveLogged(host, files.Srif);
    RemoveLogged(host, files.Response);
    QueueResponseLists(s, deleteAfter, keep, temporary);
}

void AnswerFileRequests(TRequestSession& s, const std::vector<std::string>& lines) {
    TStringColl requestLines;
    for (const std::string& line : lines) requestLines.Add(line);
    bool srif = false;
    std::string command, workDir;
    {
        // The settings are copied under the lock and used after it is released, so that the
        // configuration is not held for as long as a search or a processor runs.
        TCfgLock lock;
        if (CfgExists()) {
            const TCfgContainer& cfg = Cfg();
            if (cfg.FreqData && (cfg.FreqData->Flags & FreqProcessor)) {
                // Set before the list is looked at: with the processor selected but none listed,
                // the command stays empty and the built-in search is still not used.
                srif = true;
                const TStringColl& list = cfg.FreqData->List(TFreqList::Processor);
                if (list.Count() > 0) command = list.StringAt(0);
            }
            if (cfg.Pathnames && cfg.Pathnames->Count() > 2) workDir = cfg.Pathnames->StringAt(2);
        }
    }
    if (srif)
        BuildSrifRequest(s, requestLines, command, ExpandHomePath(workDir));
    else
        AnswerRequest(s, requestLines);
}
