// Matching the modem's responses, the connect text and speed, and the dial string.

#include <algorithm>

#include "config/records/DialupRecs.h"
#include "core/ftn/ConnectSpeed.h"
#include "core/text/Masks.h"
#include "core/text/RegExpCache.h"
#include "core/text/StrUtil.h"
#include "engine/line/MlrThr.h"
#include "engine/modem/ModemIo.h"
#include "engine/modem/ModemWords.h"
#include "lines/SerialPort.h"

namespace {

constexpr std::string_view ConnectWord = "CONNECT ";

bool StartsLine(const std::string& text, size_t pos) {
    return pos == 0 || text[pos - 1] == '\r' || text[pos - 1] == '\n';
}

// A matched response while responses are logged: the text up to the end of the match goes
// through the response-format scanners; when none of them matches, its lines go into the log
// without the modem's echo of the command and without a matched connect response.
void LogResponseText(TMailerThread& line, std::string_view text, size_t matchStart, int index) {
    TModemSessionData& m = line.Session().Modem;
    bool formatted = false;
    // Scan stands before the "||" so that every scanner runs; the other way round, the first match
    // would keep the later scanners from seeing the text.
    for (auto& scanner : m.Scanners.ResponseFormat) formatted = scanner->Scan(text) || formatted;
    if (formatted) {
        // The caller erases this text afterwards, so the next search has to start at position 1
        // again.
        for (auto& scanner : m.Scanners.ResponseFormat) scanner->Reset();
        return;
    }
    // Keeps only what came before the connect response.
    if (index == RespConnect) text = text.substr(0, matchStart);
    // An empty command would leave out every line.
    std::string echo;
    // Rebuilds what the modem echoes from the command as it was given: control characters are left
    // out and an escaped one is kept as a plain character. "ATZ|" gives "ATZ", and "AT\^M!" gives
    // "AT^M".
    for (size_t i = 0; i < m.LastCommand.size(); ++i) {
        char c = m.LastCommand[i];
        if (c == '\\' && i + 1 < m.LastCommand.size())
            echo += m.LastCommand[++i];
        else if (std::string_view("!^v`~|").find(c) == std::string_view::npos)
            echo += c;
    }
    for (const std::string& piece : SplitModemWords(text, '\n')) {
        std::string row = piece;
        std::erase(row, '\r');
        row = TrimBlanks(row);
        if (row.empty() || (!echo.empty() && row.find(echo) != std::string::npos)) continue;
        line.Log(3, row);
    }
}

// Records, shows and logs a match, then consumes it together with all text before it. The erase
// must come last, because the logging works on a view into the buffer. With "\r\nRING\r\n",
// position 2 and length 4, six characters go and the final "\r\n" stays.
int TakeModemResponse(TMailerThread& line, size_t pos, size_t length, int index) {
    TModemSessionData& m = line.Session().Modem;
    const std::string& text = m.Responses.Text();
    m.LastResponse = text.substr(pos, length);
    if (index == RespConnect) line.SetDisplayString(TDisplayString::ConnectText, m.LastResponse);
    if (m.LogThroughScanners)
        LogResponseText(line, std::string_view(text).substr(0, pos + length), pos, index);
    m.Responses.Erase(pos + length);
    return index;
}

// A word with a raw "~" section: its expression over the buffer with normalised line ends. An
// empty match never counts: it would be found at the start of any text.
bool MatchExpression(TMailerThread& line, const std::string& word, int index, bool& normalised) {
    TModemSessionData& m = line.Session().Modem;
    // One pass of MatchModemResponse normalises at most once. Plain words tried after that find LF
    // where CR stood, which is why MatchPlainWord looks for both.
    if (!normalised) {
        m.Responses.NormaliseLineEnds();
        normalised = true;
    }
    TLockedRegExp re = AcquireRegExp("(?m)" + WildcardPattern(word, false));
    if (!re->Compiled() || re->Exec(m.Responses.Text()) <= 0 || re->MatchLen(0) == 0) return false;
    // Match positions count from 1, string offsets from 0.
    auto pos = static_cast<size_t>(re->MatchStart(0) - 1);
    auto length = static_cast<size_t>(re->MatchLen(0));
    // Position and length are read out first; the expression is then released before the response
    // is taken, as that may run scanners that lock expressions of their own.
    re.Unlock();
    (void)TakeModemResponse(line, pos, length, index);
    // Replaces the display text just set by TakeModemResponse with the part after the word:
    // "CONNECT 33600/V34" becomes "33600/V34". ConnectMatched tells GetConnectSpeed that the text
    // is already there and must not be cut from the buffer.
    if (index == RespConnect) {
        m.ConnectMatched = true;
        std::string connect = m.LastResponse;
        if (connect.starts_with(ConnectWord)) connect.erase(0, ConnectWord.size());
        line.SetDisplayString(TDisplayString::ConnectText, connect);
    }
    return true;
}

// A plain word, "_" for a blank, in the upper-case buffer at the start of a line; but for
// CONNECT it must end its line.
bool MatchPlainWord(TMailerThread& line, std::string word, int index) {
    std::replace(word.begin(), word.end(), '_', ' ');
    const std::string& upper = line.Session().Modem.Responses.Upper();
    size_t pos = std::string::npos;
    if (index == RespConnect) {
        pos = upper.find(word);
    } else {
        // A word whose line end has not arrived yet is not taken; it stays in the buffer for a
        // later call. CONNECT is exempt because the speed follows it on the same line.
        pos = upper.find(word + '\r');
        if (pos == std::string::npos) pos = upper.find(word + '\n');
    }
    // The offset found in the upper-case copy is used on the original text as well, which works
    // because both are kept in step.
    if (pos == std::string::npos || !StartsLine(upper, pos)) return false;
    (void)TakeModemResponse(line, pos, word.size(), index);
    return true;
}

// A device without modem-status lines takes its carrier from these results.
void FollowResultCarrier(TMailerThread& line, int index) {
    // Any other kind of port, or none, is left alone.
    auto* serial = dynamic_cast<TSerialPort*>(line.Port());
    if (!serial) return;
    if (index == RespConnect) serial->SetResultCarrier(true);
    if (index == RespNoCarrier) serial->SetResultCarrier(false);
}

// Checks whole words of the connect text, cut at blanks and slashes and without regard to case:
// all required codes must be there and no forbidden one. "33600/V34/LAPM" passes when "V34 LAPM"
// is required and fails when "LAPM" is forbidden. Without the atoms everything passes.
bool LinkCodesPass(TMailerThread& line, const std::string& connect) {
    std::string words = UpperCase(connect);
    std::replace(words.begin(), words.end(), '/', ' ');
    std::vector<std::string> have = SplitModemWords(words, ' ');
    auto has = [&](const std::string& w) { return std::find(have.begin(), have.end(), w) != have.end(); };
    TLineEventProcessor& events = line.EventProcessor();
    for (const std::string& w :
         SplitModemWords(UpperCase(events.StringAtom(AtomLinkRequired).value_or("")), ' '))
        if (!has(w)) return false;
    for (const std::string& w :
         SplitModemWords(UpperCase(events.StringAtom(AtomLinkForbidden).value_or("")), ' '))
        if (has(w)) return false;
    return true;
}

// A translation row's condition: blank-separated alternatives, each a ","-list of flags that the
// node must all carry.
bool ConditionHolds(const std::string& condition, const std::vector<std::string>& nodeFlags) {
    // "V34,CM ISDN" holds for a node with both V34 and CM, or with ISDN. Only the condition is
    // upper-cased here, so the caller must pass the node's flags in upper case. An empty condition
    // never holds.
    for (const std::string& alternative : SplitModemWords(UpperCase(condition), ' ')) {
        std::vector<std::string> flags = SplitModemWords(alternative, ',');
        // An alternative of commas alone has no flags, and all_of over an empty list is true, so
        // it would match every node.
        if (flags.empty()) continue;
        if (std::all_of(flags.begin(), flags.end(), [&](const std::string& f) {
                return std::find(nodeFlags.begin(), nodeFlags.end(), f) != nodeFlags.end();
            }))
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> SplitModemWords(std::string_view text, char separator) {
    std::vector<std::string> words;
    size_t from = 0;
    while (from <= text.size()) {
        size_t end = text.find(separator, from);
        // The last piece ends at the end of the text, which puts the next start past it and ends
        // the loop.
        if (end == std::string_view::npos) end = text.size();
        std::string word = TrimBlanks(text.substr(from, end - from));
        if (!word.empty()) words.push_back(std::move(word));
        from = end + 1;
    }
    return words;
}

// Tries the responses in the order of their indexes, not in the order they arrived. With
// "OK\r\nRING\r\n" in the buffer and both words configured plainly, RING is returned, and the
// earlier OK is consumed with it.
int MatchModemResponse(TMailerThread& line) {
    RefreshModemAndScanners(line);
    TModemSessionData& m = line.Session().Modem;
    // Cleared before the early return, so a call without a match leaves no old response behind.
    m.LastResponse.clear();
    if (m.Responses.Empty() || !m.Modem) return NoResponse;
    const TModemStdResp& responses = *m.Modem->Responses;
    bool normalised = false;
    for (int index = RespRing; index < NoResponse && index < responses.Count(); ++index) {
        for (const std::string& word : SplitModemWords(responses.StringAt(index), ' ')) {
            bool raw = EncodeTildeSections(word).find(TildeSectionMark) != std::string::npos;
            if (raw ? MatchExpression(line, word, index, normalised) : MatchPlainWord(line, word, index)) {
                FollowResultCarrier(line, index);
                return index;
            }
        }
    }
    return NoResponse;
}

void GetConnectSpeed(TMailerThread& line) {
    TModemSessionData& m = line.Session().Modem;
    // Allowed once per session data: the call consumes the connect line, so a second one would
    // take the text after it for the speed.
    if (m.ConnectSpeedRead) GlobalFail("Duplicate GetConnectSpeed call");
    m.ConnectSpeedRead = true;
    if (!m.ConnectMatched) {
        // The rest of the CONNECT line, without the blank after the word; its line end goes with
        // it (CR LF as one), and no more than that.
        const std::string& text = m.Responses.Text();
        // The matched word is already gone, so the text starts with the blank behind it. For "
        // 33600/V34\r\nxx" the line end is at 10, the connect text is the nine characters from 1,
        // and the cut moves from 11 to 12, leaving "xx". Without a line end nothing is consumed
        // and the connect text is empty.
        size_t end = text.find_first_of("\r\n");
        std::string connect;
        if (end != std::string::npos) {
            connect = end > 1 ? text.substr(1, end - 1) : std::string();
            size_t cut = end + 1;
            // Only two different characters count as one line end; of CR CR the second stays in
            // the buffer.
            if (cut < text.size() && (text[cut] == '\r' || text[cut] == '\n') && text[cut] != text[end])
                ++cut;
            m.Responses.Erase(cut);
        }
        line.SetDisplayString(TDisplayString::ConnectText, connect);
    }
    line.ClearSessionTimer();
    const std::string connect = line.DisplayString(TDisplayString::ConnectText);
    line.Session().ConnectSpeed = static_cast<uint32_t>(ParseConnectSpeed(connect));
    bool linkOk = LinkCodesPass(line, connect);
    // Only a whole part between slashes counts, and the first HST or FAX ends the search:
    // "14400/HST/FAX" sets HstConnection alone.
    for (const std::string& part : SplitModemWords(UpperCase(connect), '/')) {
        if (part == "HST") m.HstConnection = true;
        if (part == "FAX") m.FaxConnection = true;
        if (m.HstConnection || m.FaxConnection) break;
    }
    // Fax is decided before the link codes and the speed, so neither can turn a fax call away.
    if (m.FaxConnection) {
        line.SetNextState(TMailerState::msFaxBegin);
        return;
    }
    if (!linkOk) {
        line.Log(3, "Unacceptable link codes - disconnecting");
        line.SetNextState(TMailerState::msInit);
        return;
    }
    // A poll is held to the transmit minimum, any other call to the accept minimum. Without the
    // atom the minimum is 0 and every speed passes.
    int32_t minimum = line.EventProcessor()
                          .IntegerAtom(line.Session().Poll ? AtomTransmitSpeedMin : AtomAcceptSpeedMin)
                          .value_or(0);
    // Widened because comparing unsigned with signed directly would turn a negative minimum into a
    // huge number and refuse every call.
    if (static_cast<int64_t>(line.Session().ConnectSpeed) < minimum) {
        line.Log(5, "CONNECT " + connect);
        line.Logf(3, "Connection BPS rate is too low (%d), should be at least %d - disconnecting",
                  line.Session().ConnectSpeed, minimum);
        line.SetNextState(TMailerState::msInit);
        return;
    }
    line.SetNextState(TMailerState::msCN_HandshakeStart);
}

void DialNode(TMailerThread& line, const std::string& phone, const std::string& nodeFlags) {
    const TModemRec* modem = line.Session().Modem.Modem.get();
    std::vector<std::string> flags = SplitModemWords(UpperCase(nodeFlags), ',');
    std::string before;
    std::string prefix = ModemCommand(line, CmdPrefix);
    std::string suffix = ModemCommand(line, CmdSuffix);
    if (modem) {
        // A row needs both its condition and its command, so the shorter list sets the limit.
        int64_t rows = std::min(modem->FlagLists->Count(), modem->FlagCmds->Count());
        for (int64_t row = 0; row < rows; ++row) {
            // The first row whose condition holds decides; later rows are not looked at.
            if (!ConditionHolds(modem->FlagLists->StringAt(row), flags)) continue;
            std::vector<std::string> parts;
            std::string_view dial = modem->FlagCmds->StringAt(row);
            // The row reads "before/prefix/suffix", and anything after a third slash is dropped. A
            // part that is absent, empty or "." keeps its default: "ATX3|/ATDP/." sends "ATX3|"
            // first, then dials with "ATDP" and the usual suffix.
            for (size_t from = 0; parts.size() < 3;) {
                size_t slash = dial.find('/', from);
                parts.emplace_back(
                    dial.substr(from, slash == std::string_view::npos ? dial.npos : slash - from));
                if (slash == std::string_view::npos) break;
                from = slash + 1;
            }
            auto part = [&](size_t i, const std::string& def) {
                return i < parts.size() && !parts[i].empty() && parts[i] != "." ? parts[i] : def;
            };
            before = part(0, {});
            prefix = part(1, prefix);
            suffix = part(2, suffix);
            break;
        }
    }
    // The number is dialled only if the command before it went through; a failure of either one
    // leads to msError.
    bool sent = before.empty() || SendModemCommand(line, before);
    if (sent) sent = SendModemCommand(line, prefix + phone + suffix);
    if (!sent) line.SetNextState(TMailerState::msError);
}
