/*
 * Runs regular expressions over received text and turns their matches into log lines, events or a
 * login step. Received appends to one buffer, over which each scanner of four lists searches once
 * from its own position, counted from 1; a match that is not empty moves that position and calls
 * OnMatch. The response-format scanners are run by LogResponseText on the response text instead.
 * Trimming the buffer must shift the positions too, or they would point at the wrong text.
 */
#include "engine/modem/StreamScanners.h"

#include <algorithm>

#include "core/text/RegExpCache.h"
#include "core/text/StrUtil.h"
#include "engine/line/MlrEvt.h"
#include "engine/line/MlrThr.h"

namespace {

void LogNonBlankLines(TMailerThread& line, std::string_view text) {
    size_t from = 0;
    while (from <= text.size()) {
        size_t end = text.find_first_of("\r\n", from);
        if (end == std::string_view::npos) end = text.size();
        std::string piece = TrimBlanks(text.substr(from, end - from));
        if (!piece.empty()) line.Log(4, piece);
        from = end + 1;
    }
}

void ScanEach(TScannerList& list, std::string_view text) {
    for (auto& scanner : list) (void)scanner->Scan(text);
}

void ShiftEach(TScannerList& list, int32_t n) {
    for (auto& scanner : list) scanner->Shift(n);
}

} // namespace

TReStreamScanner::TReStreamScanner(std::string_view pattern) : expression_(AcquireRegExp(pattern).Shared()) {}

bool TReStreamScanner::Scan(std::string_view text) {
    // Held through OnMatch, which still reads the groups from the expression. The destructor
    // releases it on every return and when something throws.
    struct TLockHold {
        TPcre& p;
        explicit TLockHold(TPcre& pcre) : p(pcre) { p.Lock(); }
        ~TLockHold() { p.Unlock(); }
        TLockHold(const TLockHold&) = delete;
        TLockHold& operator=(const TLockHold&) = delete;
    } lock(*expression_);
    // The position just behind the last character is still a valid start; anything beyond it means
    // the text is shorter than what was already searched.
    if (position_ > static_cast<int32_t>(text.size()) + 1) return false;
    if (expression_->ExecFrom(text, position_) <= 0) return false;
    if (expression_->MatchLen(0) == 0) {
        // In "abc" an empty match at 1 moves the position to 2; it stops at 4, just behind the
        // text.
        position_ = std::min(expression_->MatchStart(0) + 1, static_cast<int32_t>(text.size()) + 1);
        return false;
    }
    position_ = expression_->MatchEnd(0);
    OnMatch(*expression_);
    return true;
}

void TReStreamScanner::Shift(int32_t n) {
    // The lower bound of 1 is what makes Reset work: its huge shift always ends there.
    position_ = std::max<int32_t>(1, position_ - n);
}

std::string SubstituteGroups(std::string_view format, const TPcre& match) {
    std::string out;
    for (size_t i = 0; i < format.size();) {
        // Takes all digits that follow, so "$12" is group 12 and not group 1 with a "2". A "$"
        // without digits is copied as it is.
        size_t digits = i + 1;
        while (digits < format.size() && format[digits] >= '0' && format[digits] <= '9') ++digits;
        if (format[i] != '$' || digits == i + 1) {
            out += format[i++];
            continue;
        }
        // A group number too long to be one stands for no group.
        std::string_view number = format.substr(i + 1, digits - i - 1);
        // The length limit also keeps std::stoi from throwing on a number out of range.
        int group = number.size() > 4 ? -1 : std::stoi(std::string(number));
        out += match.MatchStr(group);
        i = digits;
    }
    return out;
}

void TResponseFormatHolder::OnMatch(TPcre& match) {
    LogNonBlankLines(line_, SubstituteGroups(format_, match));
}

void TReWdResetHolder::OnMatch(TPcre&) {
    line_.PostEvent(std::make_unique<TMlrEvtLogAndCancel>("Reset WatchDog matched"));
}

void TReWdExtAppHolder::OnMatch(TPcre& match) {
    LogNonBlankLines(line_, SubstituteGroups(command_, match));
    // The action puts the groups into the command itself, made safe for where each one goes (a
    // modem command, one argument of a program), so it gets the command as configured.
    std::vector<std::string> groups;
    // Group 0, the whole match, comes first, so an index in the list is the group's number.
    for (int group = 0; group < match.MatchCount(); ++group) groups.push_back(match.MatchStr(group));
    line_.PostEvent(std::make_unique<TMlrEvtLogAndExtApp>(
        command_, "ExtApp WatchDog matched: \"" + match.MatchStr(0) + "\".", std::move(groups)));
}

void TReLoginHolder::OnMatch(TPcre&) {
    line_.SetNextState(TMailerState::msHSh_Login_2_matched);
}

void TStreamScanners::Received(std::string_view text) {
    Buffer.append(text);
    // Searching the whole buffer rather than the new text alone lets an expression match text that
    // arrived in two reads.
    ScanEach(InputFormat, Buffer);
    ScanEach(WatchdogReset, Buffer);
    ScanEach(WatchdogExtApp, Buffer);
    ScanEach(LoginExpect, Buffer);
    if (Buffer.size() <= ScanBufferLimit) return;
    // At 5001 characters the first 1001 go and 4000 stay; a scanner at position 4500 moves to
    // 3499.
    auto cut = static_cast<int32_t>(Buffer.size() - ScanBufferKeep);
    Buffer.erase(0, static_cast<size_t>(cut));
    for (TScannerList* list : {&ResponseFormat, &InputFormat, &WatchdogReset, &WatchdogExtApp, &LoginExpect})
        ShiftEach(*list, cut);
}

void TStreamScanners::ClearForRebuild() {
    Buffer.clear();
    ResponseFormat.clear();
    InputFormat.clear();
    WatchdogReset.clear();
    WatchdogExtApp.clear();
}
