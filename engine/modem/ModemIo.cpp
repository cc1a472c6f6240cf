#include "engine/modem/ModemIo.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "config/records/DialupRecs.h"
#include "core/base/Events.h"
#include "core/base/LngTools.h"
#include "core/base/Messages.h"
#include "core/threads/Ticks.h"
#include "engine/line/MlrThr.h"
#include "lines/SerialPort.h"
#include "protocols/RemoteText.h"
#include "resources/LngIds.h"

namespace {

constexpr uint32_t OkWaitSecs = 3;
constexpr uint32_t ShortPauseMs = 100;
constexpr int LongPauseSteps = 5;
constexpr size_t ReadChunk = 255;
// The first terminal pane's cells: a longer text shows only its end.
constexpr size_t TermCellCount = 80 * 25;
constexpr uint32_t DialupHangupPauseMs = 200;
// The longest a TCP/IP line waits for its last output before it closes, and how often it looks.
constexpr uint32_t IpHangupDrainMs = 500;
constexpr uint32_t IpDrainStepMs = 10;

void PostTerm(TMailerThread& line, std::string text, bool commandChar, bool sessionPane) {
    if (text.empty()) return;
    if (text.size() > TermCellCount) text.erase(0, text.size() - TermCellCount);
    auto payload = std::make_unique<TUpdateTermStruc>();
    payload->Line = &line;
    payload->Text = std::move(text);
    payload->CommandChar = commandChar;
    payload->SessionPane = sessionPane;
    PostMainMsgObj(WM_TERM_OUTPUT, std::move(payload));
}

// Waits for the port's input for at most ms.
void WaitInput(TMailerThread& line, TPort& port, uint32_t ms) {
    std::array<TWaitHandle, 1> handles{port.InputEvent()};
    if (line.Waiter)
        (void)line.Waiter(handles, static_cast<int32_t>(ms));
    else
        (void)WaitEvtCount(1, handles.data(), static_cast<int32_t>(ms));
}

void SetDtr(TPort& port, int state) {
    if (auto* serial = dynamic_cast<TSerialPort*>(&port)) serial->SetDTR(state);
}

// The characters of a command and the control characters shown between them.
class TCommandEcho {
public:
    explicit TCommandEcho(TMailerThread& line) : line_(line) {}
    ~TCommandEcho() { Show(); }
    TCommandEcho(const TCommandEcho&) = delete;
    TCommandEcho& operator=(const TCommandEcho&) = delete;

    void Sent(char c) { text_ += c; }
    void Control(char c) {
        Show();
        PostTerm(line_, std::string(1, c), true, false);
    }
    void Show() { PostTerm(line_, std::exchange(text_, {}), false, false); }

private:
    TMailerThread& line_;
    std::string text_;
};

// A result line of digits alone: the modem is set to numeric results (ATV0).
std::optional<std::string> NumericResult(std::string_view text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t end = rest.find_first_of("\r\n");
        std::string_view part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!part.empty() &&
            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::string(part);
    }
    return std::nullopt;
}

// Why the init failed, said once until an init succeeds: no OK at all, or results in a form the
// line does not read.
void ReportMissingOk(TMailerThread& line) {
    if (line.MissingOkLogged) return;
    line.MissingOkLogged = true;
    TModemSessionData& m = line.Session().Modem;
    if (std::optional<std::string> numeric = NumericResult(m.Responses.Text()))
        line.Log(0, FormatLng(LngModemNumericResults, *numeric));
    else
        line.Log(0, FormatLng(LngModemNoOk, EscapeRemoteText(m.LastCommand)));
}

// "|": CR, then up to 3 seconds for OK; a ring or nothing waits on.
bool AwaitOk(TMailerThread& line, TPort& port, TCommandEcho& echo) {
    TModemSessionData& m = line.Session().Modem;
    port.Flush();
    (void)ReadIncoming(line);
    m.Responses.Clear();
    echo.Control('|');
    port.PutChar('\r');
    port.Flush();
    TickTimer deadline;
    SetTimerSecs(deadline, OkWaitSecs);
    for (;;) {
        (void)ReadIncoming(line);
        int response = MatchModemResponse(line);
        if (response == RespOk) return true;
        if (response != RespRing && response != NoResponse) {
            line.Log(3, m.LastResponse);
            return false;
        }
        if (TimerExpired(deadline)) {
            ReportMissingOk(line);
            return false;
        }
        ModemPause(line, ShortPauseMs);
        uint32_t left = TimerLeftMs(deadline);
        if (left > 0) WaitInput(line, port, left);
    }
}

} // namespace

void ModemPause(TMailerThread& line, uint32_t ms) {
    if (!line.Waiter) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // An event nobody sets: the whole time passes.
    static const THandle never = CreateEvt(false);
    std::array<TWaitHandle, 1> handles{never};
    (void)line.Waiter(handles, static_cast<int32_t>(ms));
}

bool SendModemCommand(TMailerThread& line, std::string_view text) {
    TPort* port = line.Port();
    TModemSessionData& m = line.Session().Modem;
    (void)ReadIncoming(line);
    m.Responses.Clear();
    m.LastCommand = std::string(text);
    if (!port) return false;
    TCommandEcho echo(line);
    for (size_t i = 0; i < text.size(); ++i) {
        (void)ReadIncoming(line);
        char c = text[i];
        switch (c) {
        case '!':
            echo.Control(c);
            port->PutChar('\r');
            break;
        case '\\':
            if (++i < text.size()) {
                echo.Sent(text[i]);
                port->PutChar(static_cast<uint8_t>(text[i]));
            }
            break;
        case '^':
        case 'v':
            echo.Control(c);
            port->Flush();
            SetDtr(*port, c == '^' ? 1 : 0);
            break;
        case '`':
        case '~':
            echo.Control(c);
            port->Flush();
            for (int step = 0; step < (c == '~' ? LongPauseSteps : 1); ++step) {
                ModemPause(line, ShortPauseMs);
                (void)ReadIncoming(line);
            }
            break;
        case '|':
            if (!AwaitOk(line, *port, echo)) return false;
            break;
        default:
            echo.Sent(c);
            port->PutChar(static_cast<uint8_t>(c));
        }
    }
    port->Flush();
    return true;
}

bool ReadIncoming(TMailerThread& line) {
    TPort* port = line.Port();
    if (!port || !port->CharReady()) return false;
    TModemSessionData& m = line.Session().Modem;
    while (port->CharReady()) {
        std::string chunk;
        uint8_t b = 0;
        while (chunk.size() < ReadChunk && port->GetChar(b)) chunk += static_cast<char>(b);
        if (chunk.empty()) break;
        // Once connected the text belongs to the session's handshakes; before, to the modem's
        // responses.
        if (m.Connected)
            line.Session().Response.Append(chunk);
        else
            m.Responses.Append(chunk);
        m.InputSinceRefresh = true;
        PostTerm(line, chunk, false, m.Connected);
        m.Scanners.Received(chunk);
    }
    return true;
}

namespace {

// What the session wrote last leaves before the socket closes; no longer, so that the line and
// its slot are free as soon as it is out. A peer that hung up takes nothing more.
void LetLastOutputOut(TMailerThread& line) {
    TickTimer bound;
    SetTimerMs(bound, IpHangupDrainMs);
    for (TPort* port = line.Port(); port && port->DCD() && !port->OutputSent() && !TimerExpired(bound);)
        ModemPause(line, IpDrainStepMs);
}

} // namespace

bool HangUp(TMailerThread& line) {
    TModemSessionData& m = line.Session().Modem;
    if (m.HangupDone) {
        m.HangupDone = false;
        return true;
    }
    if (!line.IsDialup()) {
        LetLastOutputOut(line);
        line.ClosePort();
        return true;
    }
    ModemPause(line, DialupHangupPauseMs);
    line.RemoveLinkLayer();
    RefreshModemAndScanners(line);
    // The call ends here: what comes next is the modem's answer to the hang-up.
    m.Connected = false;
    bool sent = SendModemCommand(line, ModemCommand(line, CmdHangup));
    m.HangupSent = true;
    if (auto* serial = dynamic_cast<TSerialPort*>(line.Port()); sent && serial)
        serial->SetResultCarrier(false);
    return sent;
}

void TModemControl::SendModemCommand(TMailerThread& line, const std::string& text) {
    (void)::SendModemCommand(line, text);
}

bool TModemControl::ReadIncoming(TMailerThread& line) {
    return ::ReadIncoming(line);
}

TModemControl& ModemControl() {
    static TModemControl control;
    return control;
}

void InstallModemControl() {
    LineServices().Modem = &ModemControl();
}
