#pragma once
// The engine's public face, the one header the window and the program shell include: starting,
// commanding and stopping the line threads, and the copies of their state that the window
// shows. The window never reaches into a line: it commands it and reads its snapshot.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/TObject.h"
#include "core/threads/Ticks.h"
#include "engine/line/MailerState.h"
#include "protocols/Batch.h"

class TMailerThread;
class TOutNodeColl;
class TPort;

// Posted to the dispatcher by a line: the application title, the tray hint and a balloon text
// to show (empty: none). The line thread never sets them itself.
constexpr uint32_t WM_PROGRAM_TITLE = 5190;

class TProgramTitle : public TObject {
public:
    std::string Title;
    std::string Hint;
    std::string Balloon;
};

// Terminal text of a line (WM_TERM_OUTPUT): what it wrote to the port (the transmit pane) or
// read from it (the receive pane); command characters of a modem command are marked, not sent.
class TUpdateTermStruc : public TObject {
public:
    TMailerThread* Line = nullptr;
    std::string Text;
    bool Echo = false;
    bool CommandChar = false;
    // The session's pane (received text once connected) rather than the first.
    bool SessionPane = false;
};

// The ten display strings of a line, in this order.
enum class TDisplayString : uint8_t {
    ConnectText,
    Protocol,
    StatusText,
    RemoteAddrs,
    RemoteFlags,
    RemoteLocation,
    RemotePhone,
    RemoteMailer,
    RemoteStation,
    RemoteSysop,
};
constexpr int DisplayStringCount = 10;
using TDisplayStringData = std::array<std::string, DisplayStringCount>;

// What the line shows live; copied into the snapshot.
struct TLineStatusBlock {
    bool Valid = false;
    bool ExtAppRunning = false;
    // A skip or a refuse was asked for.
    bool OperatorAction = false;
    // Bytes the remote announced for us.
    uint32_t RemoteTraffic = 0;
    // The language string of the status.
    int32_t StatusId = 0;
    uint32_t ReceivedSizes = 0;
    uint32_t SentSizes = 0;
    // The countdown the window shows.
    TickTimer PublicTimer;
};

struct TLineSnapshot {
    TLineStatusBlock Status;
    // The next state lets an operator answer a call.
    bool AnswerAllowed = false;
    // A dial-up line with a port whose next state lets its modem take commands by hand.
    bool ModemCmdAllowed = false;
    bool NoPort = true;
    int32_t OutPending = 0;
    uint32_t ProtocolErrors = 0;
    // Mail and file bytes held for the remote.
    uint32_t TrafficForRemote = 0;
    TDisplayStringData Display;
    std::unique_ptr<TBatch> RxBatch;
    std::unique_ptr<TBatch> TxBatch;
};

// A copy taken under the line's display lock.
[[nodiscard]] TLineSnapshot CopyLineSnapshot(TMailerThread& line);
// The window's copy of the line log and whether it was cut.
[[nodiscard]] std::string LineWindowLog(TMailerThread& line, bool& truncated);
[[nodiscard]] std::string LineNameOf(TMailerThread& line);

// Operator commands, queued to the line and run there between two steps.
enum class TLineCommand : uint8_t {
    Skip,
    Refuse,
    Answer,
    ClearTmrPublic,
    IncTmrPublic,
    OperatorTerminate,
    FlagTerminate,
    PollsRecalc,
    // The operator's reset: whatever the line does is given up (an abort asked of a running
    // protocol) and the line goes back to its start.
    Cancel,
    // The partial-receive list's complete files moved to the inbound at once (forced toss).
    TossBadWazoo,
};
void PostLineCommand(TMailerThread& line, TLineCommand command);
// Posted by a line that entered modem command mode to the window that asked for it; the line
// is the message's line.
constexpr uint32_t WM_MODEM_COMMAND_MODE = 5183;
// Asks the line to switch its modem into command mode; answered by WM_MODEM_COMMAND_MODE to
// window.
void PostEnterModemCommands(TMailerThread& line, intptr_t window);
void PostSendModemCommand(TMailerThread& line, const std::string& text);
// The modem command box closed: the line initialises its modem anew.
void PostLeaveModemCommands(TMailerThread& line);

// Opens a configured dial-up line and starts its thread; nil with the reason in error when its
// port could not be opened.
TMailerThread* OpenDialupLine(int32_t lineId, std::string& error);
// Opens the dial-up lines the start-up record names.
void OpenStartupLines();
// Puts the modem control under the lines: their modem input and the operator's modem commands.
// Once at start-up, before the first line opens.
void InstallModemControl();
// Puts the session parts under the lines: their event atoms, the session setup, the file
// traffic, the station data and the outbound's busy flags. Once at start-up, with the modem
// control.
void InstallSessionParts();

// The dispatcher's part of a line that posted WM_LINE_ENDED: takes it out of the line list,
// waits for its thread and frees it; the outgoing slot of a call the daemon made then goes to a
// waiting poll. False when the line is no longer listed (the daemon's stop freed it already); the
// pointer is only compared then.
bool FreeEndedLine(TMailerThread* line);
[[nodiscard]] int MailerThreadCount();
[[nodiscard]] std::vector<std::string> RunningLineNames();
// The running thread of that dial-up line, or nil. Main thread only: the dispatcher alone frees
// lines, so the pointer stays valid until it handles their end.
[[nodiscard]] TMailerThread* RunningDialupLine(int32_t lineId);
// Queues the command to every running thread of that dial-up line; how many there were.
int PostDialupLineCommand(int32_t lineId, TLineCommand command);

// Set once the main window is gone: every line ends at its next msInit.
void SetMainWindowGone(bool gone);

// Shutdown: every line gets its stop flag, a change-state and a shutdown command and is waited
// for; then, up to 50 rounds of 100 ms, handleEnded lets the dispatcher take the ended lines
// until the list is empty. Lines still listed get their terminate flag.
void StopMailerThreads(const std::function<void(int waitMs)>& handleEnded);

// The state files of TCP/IP lines left by an earlier run: "active.TCP/IP n" is the file "IP n"
// in the directory "active.TCP", which goes too once it is empty.
void ClearIpLineStateFiles(const std::string& flagsDir);

// The mailer services of the start-up: the polls list, the daemon's log, "Cronner", "Events"
// and "Outbound Manager". DoneMailers ends them once every line and poll is gone
// (anything still there is an internal error naming the counts).
void StartMailerServices();
void DoneMailers();
// Shutdown: every poll ends as "SysShutDown".
void DropAllPolls();
// Every dial-up line and the daemon look at the polls again.
void RecalcAllPolls();
// The nodes may have new ways (an imported list, the daemon started or stopped): the cached nodes
// go, every poll takes its node anew and the polls are looked at again.
void RevalidateAllPolls();
// Reads the passwords or the dial-up or TCP/IP nodes file of the configuration again; the polls
// take the new ways at once.
enum class TListFile { Passwords, DialupNodes, IpNodes };
void ReimportListFile(TListFile which);
// The outbound view: a rescan sends the snapshot again; a copy of the last one (nil: empty).
void RescanOutbound();
std::unique_ptr<TOutNodeColl> OutboundSnapshot();

// The TCP/IP daemon: its listeners, "Daemon Polls" and the lock file active.ip. False when it
// runs already or could not start (its log says why).
bool RunDaemon();
// processMessages lets the dispatcher take the lines that end meanwhile.
void StopDaemon(const std::function<void()>& processMessages);
[[nodiscard]] bool DaemonRunning();
