/*
 * Gives a caller a command line on top of the line's response buffer. StartRemoteConsole empties
 * that buffer, greets the caller and selects msHSh_Rmt; RunConsoleStep then echoes new input and,
 * once a CR has arrived, hands the text to a TConsole that lives for that one line. EchoPos counts
 * the part of the buffer already echoed, so code that empties the buffer must reset it too.
 * Commands aimed at a line of the program are posted to it as events, and their reply does not
 * wait for the event to run.
 */
#include "engine/handshake/RemoteConsole.h"

#include <algorithm>
#include <optional>

#include "config/ini/MemVorIni.h"
#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "core/base/Version.h"
#include "core/text/Escapes.h"
#include "core/text/NumUtil.h"
#include "core/text/PathUtil.h"
#include "core/text/StrUtil.h"
#include "engine/events/PollAdder.h"
#include "engine/handshake/HandshakeStage.h"
#include "engine/line/MlrThr.h"
#include "platform/File.h"
#include "platform/FileOpen.h"
#include "resources/LngIds.h"

namespace {

using enum TMailerState;

constexpr char Backspace = '\b';
// A line typed without its CR is dropped at this length: a caller streaming bytes cannot make
// the input grow without end.
constexpr size_t MaxConsoleLine = 1024;
constexpr std::string_view Separator = "----------------------------------------";
// The flavour of a crash flow list (.CLO).
constexpr int32_t CrashFlavour = 6;

// Blanks and control characters at both ends, as the commands read their arguments.
std::string TrimControls(std::string_view s) {
    // The casts to unsigned keep bytes from 0x80 up, which a signed char would make negative and
    // so trim as controls. Text of nothing but blanks ends with first equal to last and gives an
    // empty string.
    size_t first = 0;
    size_t last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
    return std::string(s.substr(first, last - first));
}

// Changes A to Z alone, whatever the locale; other bytes pass unchanged.
std::string LowerCase(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

class TConsole {
public:
    // Takes the text before the first CR. typed_ keeps its case for arguments and the log, while
    // lowered_ serves to match the command word.
    TConsole(TMailerThread& line, std::string input) : line_(line), input_(std::move(input)) {
        const size_t cr = input_.find('\r');
        typed_ = input_.substr(0, cr);
        lowered_ = LowerCase(TrimControls(typed_));
    }

    // No word in this list is the beginning of another, so at most one command runs for a line
    // although the tests are not chained. A new word must keep to that: "in" would also match
    // "init" and "info".
    void RunCommands() {
        if (Is("answer")) Answer();
        if (Is("pause")) Pause();
        if (Is("poll")) Poll(false);
        if (Is("cpoll")) Poll(true);
        if (Is("lstpol")) SendToRemote(line_, FormatPollTable(HandshakeServices().PollRows()));
        if (Is("delall")) DeleteAll();
        if (Is("close")) Cancel(true);
        if (Is("init")) Cancel(false);
        if (Is("flag")) Flag();
        if (Is("info")) Info();
        if (Is("help")) Help();
        if (Is("exit")) line_.SetNextState(msCancel);
    }

private:
    // The command matches and acts: the line it came in is logged.
    bool Is(std::string_view word) {
        // Compares the beginning of the line only, so no blank is needed after the word: "answer2"
        // matches "answer" and leaves "2" as its argument.
        if (lowered_.compare(0, word.size(), word) != 0) return false;
        word_ = word;
        line_.Log(4, EscapeControlChars(typed_));
        line_.Session().Handshake.UnknownInput = false;
        return true;
    }

    // What follows the word.
    std::string Rest() const {
        // Cuts the word from the typed text and not from lowered_, so that a flag name keeps its
        // case: "  Flag Foo.Req" is trimmed, loses four characters and gives "Foo.Req".
        const std::string trimmed = TrimControls(typed_);
        return TrimControls(std::string_view(trimmed).substr(std::min(word_.size(), trimmed.size())));
    }

    // A line of the program by its 1-based place in the line list, under the list's lock.
    template <typename F> bool WithLine(const std::string& number, F&& f) {
        const uint32_t n = DecToInt(number);
        TMailerThreadList& list = MailerThreads();
        std::lock_guard lock(list.Lock());
        // Zero must be refused before the subtraction below, where it would wrap. With three
        // lines, "3" reaches Items()[2] and "4" returns false without calling f.
        if (n == InvalidDec || n == 0 || n > list.Items().size()) return false;
        f(*list.Items()[n - 1]);
        return true;
    }

    // The lambda runs while the line list is locked. The target gets an event, while the reply
    // goes to the console's own line.
    void Answer() {
        const std::string number = Rest();
        const bool ok = WithLine(number, [this](TMailerThread& target) {
            target.PostEvent(std::make_unique<TMlrEvtAnswer>());
            SendToRemote(line_, "\n\r" + target.LineName() + " answering\n\r");
        });
        if (!ok) SendToRemote(line_, "error while accessing line number " + number);
    }

    // Serves both close and init: the same event cancels the target, and closeLine decides whether
    // it is also told to close.
    void Cancel(bool closeLine) {
        const std::string number = Rest();
        const bool ok = WithLine(number, [this, closeLine](TMailerThread& target) {
            target.PostEvent(std::make_unique<TMlrEvtConsoleCancel>(
                closeLine ? "Force close by remote console" : "Force init by remote console", closeLine));
            SendToRemote(line_,
                         "\n\r" + target.LineName() + (closeLine ? " closed\n\r" : " initialized\n\r"));
        });
        if (!ok) SendToRemote(line_, "error while initializing line number " + number);
    }

    std::optional<TFidoAddress> Address() { return ParseFidoAddr(Rest()); }

    // Recalculates before posting the message, so that the views are told to update after the new
    // poll state is in place.
    void PollsChanged() {
        HandshakeServices().RecalcAllPolls();
        PostMainMsg(WM_UPDATE_VIEWS);
    }

    void Pause() {
        if (std::optional<TFidoAddress> addr = Address()) {
            const bool paused = HandshakeServices().TogglePause(*addr);
            SendToRemote(line_, "\n\r" + FidoAddrStr(*addr) + (paused ? " paused" : " unpaused"));
        } else {
            SendToRemote(line_, "\n\rbad address");
        }
        PollsChanged();
    }

    // The address must parse and the node be known before anything is created. With manual false
    // the request becomes a flow list of the crash flavour; with manual true it goes to the poll
    // adder as a manual poll, which needs the registry to be running.
    void Poll(bool manual) {
        THandshakeServices& services = HandshakeServices();
        std::optional<TFidoAddress> addr = Address();
        if (!addr) {
            SendToRemote(line_, "\n\rbad address");
        } else if (!services.NodeKnown(*addr)) {
            SendToRemote(line_, "\n\runlisted " + FidoAddrStr(*addr));
        } else if (!manual) {
            services.CreateFlagFile(*addr, CrashFlavour);
            SendToRemote(line_, "\n\rpoll created");
        } else if (TPollAdder* adder = services.PollAdder()) {
            adder->AddPoll(*addr, PollKindManual);
            SendToRemote(line_, "\n\rcrash poll created");
        } else {
            line_.Log(3, "Remote console: the polls are not running");
        }
        PollsChanged();
    }

    void DeleteAll() {
        HandshakeServices().DropAllPolls();
        PostMainMsg(WM_UPDATE_VIEWS);
    }

    // A plain name, made or emptied in the flags directory; a link under the name is not
    // followed.
    void Flag() {
        const std::string name = Rest();
        // A backslash is refused by a test of its own, so the outcome for it does not depend on
        // what IsValidFileName accepts.
        if (!plat::IsValidFileName(name) || name.find('\\') != std::string::npos) {
            line_.Log(3, Format("Remote console: flag name refused: %s", EscapeControlChars(name)));
            return;
        }
        plat::FileOpenRequest request;
        request.Access = plat::FileAccess::Write;
        request.Creation = plat::FileCreation::CreateAlways;
        request.NoFollow = true;
        // Keeps the open from waiting, as opening a FIFO without a reader for writing would on
        // POSIX; the console runs in the line's own step and would be held up with it.
        request.NonBlocking = true;
        const std::string path = ResolvePath(MemVorIni()->FlagsDir, name);
        plat::File file = plat::File::Open(path, request);
        if (!file.valid()) {
            SetSysErrorMsg(path);
            (void)line_.LogThreadError();
            return;
        }
        SendToRemote(line_, "flag created\n\r>");
    }

    void Info() {
        TMailerThreadList& list = MailerThreads();
        std::string text;
        // Held until the reply has been sent, so the lines counted above the list are the ones
        // listed below it.
        std::lock_guard lock(list.Lock());
        text += "\n\r" + std::string(Separator);
        text += Format("\n\rForms     : %d", HandshakeServices().MailerForms());
        text += Format("\n\rOpen Lines: %d", static_cast<int32_t>(list.Items().size()));
        text += "\n\r" + std::string(Separator);
        // Counts from 1 in list order, which makes the printed number the one that answer, init
        // and close take.
        int32_t number = 0;
        for (const auto& other : list.Items()) {
            // One copy supplies all the display texts of a line, so they are not read one by one
            // from a session that goes on changing.
            const TLineSnapshot snap = CopyLineSnapshot(*other);
            auto d = [&snap](TDisplayString which) { return snap.Display[static_cast<size_t>(which)]; };
            text += Format("\n\r%d)", ++number) + other->LineName() + "\n\r";
            text += "Status: " + d(TDisplayString::StatusText) + "\n\r";
            // The details of the remote are left out while no sysop name is known.
            if (!d(TDisplayString::RemoteSysop).empty()) {
                text += "CONNECT " + d(TDisplayString::ConnectText) +
                        "\n\rProtocol: " + d(TDisplayString::Protocol) +
                        " Flags: " + d(TDisplayString::RemoteFlags) + "\n\r";
                text += "SyOp: " + d(TDisplayString::RemoteSysop) + " : " + d(TDisplayString::RemotePhone) +
                        "\n\r";
                text += "AKA " + d(TDisplayString::RemoteAddrs) + "\n\r";
                text += "Station: " + d(TDisplayString::RemoteStation) + " : " +
                        d(TDisplayString::RemoteMailer) + "\n\r";
            }
        }
        text += Separator;
        SendToRemote(line_, text);
    }

    void Help() {
        SendToRemote(line_, "\n\r--brief-help----------------------------"
                            "\n\ranswer <line number> - answer at line"
                            "\n\rinit <line number> - cancel and init line"
                            "\n\rclose <line number> - close line"
                            "\n\rlstpol - view polls"
                            "\n\rdelall - delete all polls"
                            "\n\rcpoll <address> - create crash poll to address"
                            "\n\rpoll <address> - create poll to address"
                            "\n\rpause <address> - toggle pause state of address"
                            "\n\rflag <flagname> - create flag"
                            "\n\rhelp - this help"
                            "\n\rinfo - information about lines"
                            "\n\rexit - exit console mode and close connection"
                            "\n\r");
    }

    TMailerThread& line_;
    std::string input_;
    // The line up to its CR, and that trimmed and lower-cased.
    std::string typed_;
    std::string lowered_;
    // Views the literal given to Is, so it stays valid after the call. It is set on a match, and
    // Rest relies on its length.
    std::string_view word_;
};

// New input is echoed; a lone backspace takes back the character before it.
void Echo(TMailerThread& line) {
    THandshakeScanner& buffer = line.Session().Response;
    THandshakeData& h = line.Session().Handshake;
    std::string input(buffer.Text());
    // A buffer shorter than the echoed part was emptied or cut elsewhere; what it holds now counts
    // as new.
    if (input.size() < h.EchoPos) h.EchoPos = 0;
    if (input.size() == h.EchoPos) return;
    const std::string added = input.substr(h.EchoPos);
    // Recognised only when it is the single new character. A backspace that arrives together with
    // other input is echoed and stays in the text.
    if (added.size() == 1 && added[0] == Backspace) {
        if (input.size() >= 2) {
            // Drops the backspace and the character before it: "pol" plus backspace is four long
            // and becomes "po". The reply steps back, overwrites with a blank and steps back
            // again.
            input.resize(input.size() - 2);
            SendToRemote(line, "\b \b");
        } else {
            // Nothing was typed before the backspace, so the reply wipes the prompt sign and
            // writes it again.
            input.clear();
            SendToRemote(line, "\b \b>");
        }
        buffer.Clear();
        buffer.Append(input);
    } else {
        SendToRemote(line, added);
    }
    h.EchoPos = input.size();
    // Input counts as unknown until Is finds a matching command and clears this.
    h.UnknownInput = true;
}

// Never shortens the wait: with a limit of 180 seconds, 50 left becomes 180, while 300 left stays
// 300. A timer that is not installed counts as 0 left.
void ExtendIdleTimer(TMailerThread& line) {
    const uint32_t longest = line.Timeouts()[3];
    const TickTimer& timer = line.PublicTimer();
    const uint32_t left = TimerInstalled(timer) ? TimerLeftSecs(timer) : 0;
    line.SetPublicTimer(std::max(left, longest), msEMSI_Timeout);
}

} // namespace

// The buffer is emptied first so that text received before the console opened, such as the
// password line, is not run as a command.
void StartRemoteConsole(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    s.Response.Clear();
    s.Handshake.EchoPos = 0;
    SendToRemote(line, "\n\r");
    SendToRemote(line, Format("%s %s remote console started...\n\r", ProductName, VersionText));
    SendToRemote(line, "type help to get help...\n\r");
    SendToRemote(line, ">");
    line.SetLineStatus(LngStatusRemoteConsole, "Remote console");
    line.Log(4, "Remote console started");
    line.SetNextState(msHSh_Rmt);
}

void RunConsoleStep(TMailerThread& line) {
    Echo(line);
    TMailerThreadInitData& s = line.Session();
    const std::string input(s.Response.Text());
    if (input.find('\r') == std::string::npos) {
        // A text of 1024 characters may still grow; at 1025 it is dropped. This path returns
        // before ExtendIdleTimer, so input without a CR does not prolong the session.
        if (input.size() > MaxConsoleLine) {
            s.Response.Clear();
            s.Handshake.EchoPos = 0;
            SendToRemote(line, "\n\r>");
        }
        return;
    }
    TConsole(line, input).RunCommands();
    ExtendIdleTimer(line);
    // Still set only if no command word matched; a known command with a bad argument has sent its
    // own message.
    if (s.Handshake.UnknownInput) SendToRemote(line, "unknown command " + input);
    // Empties the whole buffer, including anything that came after the CR.
    s.Response.Clear();
    s.Handshake.EchoPos = 0;
    SendToRemote(line, "\n\r>");
}

void TMlrEvtConsoleCancel::Run(TMailerThread& line) {
    line.PostEvent(std::make_unique<TMlrEvtChStatus>(TMailerState::msCancel));
    line.Log(0, LogText);
    // Set only for close, so an init leaves a close already requested on the line in force.
    if (CloseLine) line.CloseLine = true;
}

std::string FormatPollTable(const std::vector<TPollRow>& rows) {
    static constexpr std::string_view KindNames[] = {" ????", " Outb", " Cron", " Manual"};
    auto padTo = [](std::string& s, size_t width) {
        // The test keeps the unsigned subtraction from wrapping; a text already too long is left
        // whole.
        if (s.size() < width) s.append(width - s.size(), ' ');
    };
    std::string text = "\n\rAddress            | Paused |Busy|N.carrier|Fail| Type";
    for (const TPollRow& row : rows) {
        std::string item = row.Address;
        // Widths are counted from the start of the row, so columns begin at 20, 29, 34, 44 and 49.
        // A 22-character address shifts the pause and busy columns by two, and the padding to 34
        // brings the rest back in line.
        padTo(item, 20);
        item += row.Paused ? " paused  " : "         ";
        item += Format("%u", row.Busy);
        padTo(item, 34);
        item += Format("%u", row.NoConnect);
        padTo(item, 44);
        item += Format("%u", row.Failed);
        padTo(item, 49);
        // A kind past the end of the table is shown like 0, as unknown.
        item += row.Kind < std::size(KindNames) ? KindNames[row.Kind] : KindNames[0];
        text += "\n\r" + item;
    }
    return text + "\n\rdone";
}
