/*
 * Answers a request file by the built-in search: the lines are parsed into requests, the search
 * fills in the files or alias commands of each, and one reporter then walks the requests in order.
 * The reporter logs each outcome and gathers the accepted paths in a single answer. Its counters
 * run on from request to request, so the limits bound the whole request file and not one line of
 * it. The answer goes to the remote's flow list in one step after the walk, whereas alias commands
 * run, and queue their files, during it.
 */
#include <limits>

#include "config/inbound/FreqScanner.h"
#include "core/text/Format.h"
#include "core/text/GlobalFail.h"
#include "core/text/NumUtil.h"
#include "core/text/TimeText.h"
#include "engine/line/MlrThr.h"
#include "engine/outbound/OutStatus.h"
#include "engine/outbound/Outbound.h"
#include "engine/requests/FileRequests.h"
#include "engine/traffic/SessionTraffic.h"
#include "protocols/RemoteText.h"

namespace {

constexpr size_t ShownLineLength = 260;

// The limits of one request file; nothing for no limit. A limit the atoms leave negative is
// none: counted in unsigned terms, as the stored settings always were, it could never be hit.
struct TReqLimits {
    std::optional<uint32_t> Count;
    std::optional<uint64_t> SizeBytes;
    std::optional<uint64_t> DurationBytes;
    int32_t Minutes = -1;
    int32_t SizeKb = -1;
};

// An atom that is not set reads as -1, which ReadLimits takes for no limit.
int32_t LimitAtom(TTrafficHost& host, int32_t type) {
    return host.AtomInt(type).value_or(-1);
}

// Only negative values mean no limit; a 0 is kept as a real one, so a count of 0 admits no file at
// all. The size is set in KB and compared in bytes: 100 becomes 102400.
TReqLimits ReadLimits(TRequestSession& s) {
    const bool pwd = s.Facts.Protected;
    TReqLimits limits;
    limits.Minutes = LimitAtom(s.Host, pwd ? AtomFreqDurationPwdProt : AtomFreqDurationPublic);
    limits.SizeKb = LimitAtom(s.Host, pwd ? AtomFreqSizePwdProt : AtomFreqSizePublic);
    const int32_t count = LimitAtom(s.Host, pwd ? AtomFreqCountPwdProt : AtomFreqCountPublic);
    limits.DurationBytes = DurationBytes(limits.Minutes, s.Host.ConnectSpeed());
    if (limits.SizeKb >= 0) limits.SizeBytes = static_cast<uint64_t>(limits.SizeKb) * 1024;
    if (count >= 0) limits.Count = static_cast<uint32_t>(count);
    return limits;
}

// Looks in both of the session's traffic lists and in the answer still being built, so that a file
// matched by two requests is attached and counted once.
bool AlreadyAttached(const TRequestSession& s, const TStringColl& answer, const std::string& path) {
    return s.Traffic.SendQueue.IndexOfName(path) != -1 || s.Traffic.DoneList.IndexOfName(path) != -1 ||
           answer.ContainsText(path);
}

void FlushLineLog(TRequestSession& s) {
    if (s.Line) s.Line->FlushLineLog();
}

// Holds the running state of one request file's answering. The noted flags let each limit be
// explained in the log once, however many files it turns away.
class TReqReporter {
public:
    explicit TReqReporter(TRequestSession& s) : s_(s), limits_(ReadLimits(s)) {}

    void Report(TReqRec& request);
    TStringColl Answer;

private:
    TRequestSession& s_;
    TReqLimits limits_;
    uint32_t count_ = 0;
    uint64_t total_ = 0;
    bool countNoted_ = false, durationNoted_ = false, sizeNoted_ = false;
    int64_t logged_ = 0;

    void Log(const std::string& text) { s_.Host.Log(4, text); }
    void Attach(const TReqFile& file);
    void ReportFound(TReqRec& request);
    void ReportUnfulfilled(const TReqRec& request);
};

// The order of the tests decides: files found win over alias commands, which run only for a
// request that has no files.
void TReqReporter::Report(TReqRec& request) {
    if (request.Kind == TReqKind::Unrecognised) {
        // Cut before escaping, so that the cut can't split an escape; the text shown may therefore
        // be longer than ShownLineLength.
        s_.Host.Log(3, Format("Unrecognized request line \"%s\"",
                              EscapeRemoteText(request.Name.substr(0, ShownLineLength))));
    } else if (request.Files && request.Files->Count() > 0) {
        ReportFound(request);
    } else if (request.Aliases && request.Aliases->Count() > 0) {
        RunRequestProcessors(s_, *request.Aliases);
    } else {
        ReportUnfulfilled(request);
    }
}

void TReqReporter::ReportFound(TReqRec& request) {
    const std::string name = EscapeRemoteText(request.Name);
    const std::string time = IntToStrSep(request.Time);
    switch (request.Kind) {
    case TReqKind::Plain:
        Log(Format("File request \"%s\" processed", name));
        break;
    case TReqKind::Newer:
        Log(Format("File update request \"%s\" processed, newer than %s", name, time));
        break;
    case TReqKind::NotNewer:
        Log(Format("File update request \"%s\" processed, up to date %s", name, time));
        break;
    default:
        // Report has already taken out the unrecognised requests, so only a kind without a case
        // above gets here.
        GlobalFail("TMailerThread.ReportReq t.Typ(B) ??");
    }
    for (int64_t i = 0; i < request.Files->Count(); ++i) {
        // The counter is not reset between requests, so many short answers lead to a flush just as
        // one long answer does.
        if (++logged_ % LogFlushEvery == 0) FlushLineLog(s_);
        Attach(*request.File(i));
    }
}

// Tests for a duplicate, then the count, the time and the size; the first that refuses ends the
// matter. A refused file adds nothing to the counters, so a smaller one may still fit later: with
// 1000 KB allowed and 900 KB taken, a file of 200 KB is refused and a following one of 50 KB is
// attached.
void TReqReporter::Attach(const TReqFile& file) {
    // A negative size counts as 0, because the unsigned cast would turn it into a huge number and
    // upset the sums below.
    const uint64_t size = file.Size > 0 ? static_cast<uint64_t>(file.Size) : 0;
    const std::string shown =
        Format(" %s (%sb, %s)", file.Path, IntToStrSep(file.Size), UnixTimeStr(file.Time));
    if (AlreadyAttached(s_, Answer, file.Path)) {
        Log(Format(" already attached%s - skipping", shown));
        return;
    }
    if (limits_.Count && count_ >= *limits_.Count) {
        Log(shown + " exceeds by count");
        if (!countNoted_) Log(Format("Maximum of %d files is allowed", *limits_.Count));
        countNoted_ = true;
        return;
    }
    // A file that fills the allowance exactly still passes; the same holds for the size limit
    // below.
    if (limits_.DurationBytes && total_ + size > *limits_.DurationBytes) {
        Log(shown + " exceeds by duration");
        if (!durationNoted_)
            Log(Format("Maximum of %d minutes (%s KB on %d BPS) is allowed", limits_.Minutes,
                       IntToStrSep(static_cast<int64_t>(*limits_.DurationBytes / 1024)),
                       s_.Host.ConnectSpeed()));
        durationNoted_ = true;
        return;
    }
    if (limits_.SizeBytes && total_ + size > *limits_.SizeBytes) {
        Log(shown + " exceeds by size");
        if (!sizeNoted_) Log(Format("Maximum of %s KB is allowed", IntToStrSep(limits_.SizeKb)));
        sizeNoted_ = true;
        return;
    }
    Log(shown + " attached");
    Answer.Add(file.Path);
    ++count_;
    total_ += size;
}

void TReqReporter::ReportUnfulfilled(const TReqRec& request) {
    // The requester's password is a secret of the file area: the log says one was given.
    const std::string with = request.Password.empty() ? std::string() : "password-equipped (\"***\") ";
    const std::string name = EscapeRemoteText(request.Name);
    const std::string time = IntToStrSep(request.Time);
    switch (request.Kind) {
    case TReqKind::Plain:
        Log(Format("Can't fulfill %sfile request \"%s\"", with, name));
        break;
    case TReqKind::Newer:
        Log(Format("Can't fulfill %supdate request \"%s\", newer than %s", with, name, time));
        break;
    case TReqKind::NotNewer:
        Log(Format("Can't fulfill %supdate request \"%s\", up to date %s", with, name, time));
        break;
    default:
        GlobalFail("TMailerThread.ReportReq t.Typ(A) ??");
    }
}

} // namespace

// Takes the speed as bits per second: 10 minutes at 33600 give 33600 * 10 * 60 / 8 = 2520000
// bytes. Zero minutes give a limit of 0 bytes, which only empty files pass, not a missing limit.
std::optional<uint64_t> DurationBytes(int32_t minutes, uint32_t speed) {
    if (minutes < 0) return std::nullopt;
    // 64 bits: at TCP/IP speeds a few minutes already pass 2^32 bytes.
    return static_cast<uint64_t>(speed) * static_cast<uint64_t>(minutes) * 60 / 8;
}

void AnswerRequest(TRequestSession& s, const TStringColl& lines) {
    std::unique_ptr<TColl> requests = ParseReqLines(lines);
    if (!requests) return;
    TFreqLimits limits;
    limits.Log = [&s](std::string_view text) { s.Host.Log(3, text); };
    ScanFileRequests(*requests, std::move(limits));
    s.Host.LogThreadError();
    ReportReq(s, *requests);
}

// Files brought in by alias commands are queued by RunRequestProcessors itself, so they count
// neither towards the limits nor in the total logged here.
void ReportReq(TRequestSession& s, TColl& requests) {
    TReqReporter reporter(s);
    for (int64_t i = 0; i < requests.Count(); ++i) reporter.Report(*requests.At<TReqRec>(i));
    if (reporter.Answer.Count() == 0) return;
    if (TOutbound* outbound = s.Host.Outbound())
        (void)outbound->AddToFlowList(s.Host.RemoteMain(), reporter.Answer, OutActNone, OutRequestFlo);
    s.Host.LogThreadError();
    s.Host.Log(4, Format("Total %d requested file(s) attached", reporter.Answer.Count()));
}
