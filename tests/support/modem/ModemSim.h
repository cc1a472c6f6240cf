#pragma once
// A simulated Hayes modem on a pseudo-terminal, for tests and for kelvo-modem. The program under
// test opens SlavePath() as its serial device; the simulator sits on the master side and
// speaks AT to it: echo (E), verbose or numeric results (V), quiet (Q), result sets (X0-X4),
// S-registers (ATSn=v, ATSn?; S0 auto-answer rings, S2 escape character, S7 wait for carrier,
// S12 guard time), ATZ, AT&F, ATI, ATH, ATA, ATD, ATO, A/, "+++" with its guard times, the fax
// commands of Class 2 and 2.0 (+FCLASS, +FDR; the other +F settings are taken with OK), &C, &D
// and unknown commands (OK or ERROR by the profile). What calls do is scripted (ModemScenario.h):
// results of each dialled number, incoming calls with RINGs, CONNECT texts, injected bytes,
// carrier drops, a program on the data channel (exec), fax calls.
//
// The modem lines go to the serial port on a side channel (plat::ModemLineChannel) when the
// simulator is given a socket path: DCD follows the carrier (&C1), DSR and CTS are up, RI pulses
// with each RING, and DTR comes from the port; dropping it (&D2, the default) hangs a call up and
// keeps the modem from answering by itself (S0). Without a socket DTR counts as raised; with one
// it is dropped while no port is connected, unless the last port closed saying that its close
// keeps DTR (a device whose hang-up on close is off).
//
// Two simulators bridged (TModemBridge) call each other: a number that no dial section answers
// rings the other one, and once it answers the bytes go both ways, each side held to its rate.
//
// One thread per simulator does all the work; the public calls are safe from any thread.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"
#include "tests/support/modem/FaxCallPlayer.h"
#include "tests/support/modem/LinePacer.h"
#include "tests/support/modem/ModemLinesServer.h"
#include "tests/support/modem/ModemScenario.h"

class TBridgeLink;

class TModemSim {
public:
    using Clock = std::chrono::steady_clock;

    // Makes the pty (and, with linesSocket, the side channel listening there) and starts.
    explicit TModemSim(TModemScenario scenario, const std::string& linesSocket = std::string());
    ~TModemSim();
    TModemSim(const TModemSim&) = delete;
    TModemSim& operator=(const TModemSim&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    // Empty without a side channel.
    std::string LinesPath() const { return lines_ ? lines_->Path() : std::string(); }

    // Plays the scenario's incoming call of that name (ignored while a call is up).
    void PlayCall(const std::string& name);
    // The remote hangs up.
    void DropCarrier();

    bool Dcd() const { return dcd_; }
    bool Dtr() const { return dtr_; }
    // What happened, in order: "dial NUMBER", "call NAME" (an incoming call; "call bridge" from
    // the other modem), "ring", "answer", "unanswered" (the caller gave up), "connect TEXT",
    // "exec PROGRAM", "escape", "hangup" (by the DTE: ATH, ATZ, DTR), "no carrier" (the remote
    // or the line ended it), "busy", "abort" (the DTE stopped a dial), "dtr 0", "dtr 1", "fax",
    // "fax page N", "fax done"; and "no call NAME", "exec failed", "fax failed: WHY".
    std::vector<std::string> Events() const;
    bool SawEvent(const std::string& event) const;
    // The AT command lines the DTE sent, in order, as typed.
    std::vector<std::string> CommandLines() const;
    // The bytes the DTE sent in data mode during scripted calls, since the last connect.
    std::string DataFromDte() const;

private:
    friend class TBridgeLink;
    friend class TModemBridge;
    enum class Mode { Command, Dialling, Ringing, Online, OnlineCommand, FaxCommand, FaxPage };

    struct TCall {
        const TModemScript* Script = nullptr;
        size_t Step = 0;
        std::optional<Clock::time_point> StepDue;
        std::optional<Clock::time_point> CarrierDeadline;
        std::optional<Clock::time_point> DropAt;
        int64_t DropAfterBytes = -1;
        int64_t BytesFromDte = 0;
        int RingsLeft = 0;
        int RingsHeard = 0;
        // Rings until answered or withdrawn: a call from the bridge.
        bool RingsForever = false;
        std::optional<Clock::time_point> NextRing;
        bool Answered = false;
        bool Connected = false;
        std::string ConnectText;
        uint64_t BridgeId = 0;
        bool Incoming = false;
        plat::UniqueFd Line;
        pid_t Child = -1;
        std::unique_ptr<TFaxCallPlayer> Fax;
        int FaxPages = 0;
    };

    // Runs on the simulator's thread.
    void Post(std::function<void()> action);
    void Run();
    void Wait(Clock::time_point now);
    void RunPosted();
    void ReadDte(Clock::time_point now);
    void WriteDte();
    void ReadLine(Clock::time_point now);
    void WriteLine();
    void ServeLines();
    void RunTimers(Clock::time_point now);
    void RunScript(Clock::time_point now);
    void CheckDtr();
    uint8_t LineBits() const;
    void SendLines();

    // The command interpreter (ModemSimCommands.cpp).
    void CommandByte(uint8_t b);
    void ExecuteLine(const std::string& line);
    // False when the rest of the line is not to be run.
    bool ExtendedCommand(const std::string& command);
    bool FaxCommand(const std::string& command);
    void ResetProfile(bool factory);
    void Result(const std::string& text);
    void InfoLine(const std::string& text);
    void Emit(const std::string& bytes);

    // Calls (ModemSimCalls.cpp).
    void Dial(const std::string& dialString);
    void Answer();
    void StartIncoming(const TModemScript* script);
    void Ring(Clock::time_point now);
    void Connect(const std::string& text);
    void GoOnline();
    void StartProgram(const std::vector<std::string>& argv);
    void EscapeByte(uint8_t b, Clock::time_point now);
    void DataFromDteBytes(const uint8_t* bytes, size_t n);
    void FaxPageByte(uint8_t b);
    void AnswerFax(const TFaxCallScript& script);
    // Ends the call; result is what the DTE is told ("" for nothing).
    void EndCall(const std::string& result, const std::string& event);
    void Note(const std::string& event);
    bool CallUp() const { return mode_ != Mode::Command || call_ != nullptr; }
    bool DtrRaised() const;

    // The bridge's side of a call, run on this simulator's thread.
    void OfferBridgeCall(uint64_t id);
    void BridgeAnswered(uint64_t id, std::shared_ptr<plat::UniqueFd> line);
    void BridgeWithdrawn(uint64_t id);
    void BridgeBusy(uint64_t id);

    TModemScenario scenario_;
    std::string slavePath_;
    plat::UniqueFd master_;
    plat::UniqueFd slave_;
    plat::UniqueFd wake_;
    std::unique_ptr<TModemLinesServer> lines_;
    std::shared_ptr<TBridgeLink> bridge_;

    mutable std::mutex postLock_;
    std::vector<std::function<void()>> posted_;
    mutable std::mutex recordLock_;
    std::vector<std::string> events_;
    std::vector<std::string> commandLines_;
    std::string dataFromDte_;
    std::atomic<bool> dcd_{false};
    std::atomic<bool> dtr_{false};
    std::atomic<bool> stop_{false};

    // Thread-only state.
    Mode mode_ = Mode::Command;
    std::unique_ptr<TCall> call_;
    int regs_[256] = {};
    bool echo_ = true, verbose_ = true, quiet_ = false;
    int resultSet_ = 4, dcdMode_ = 1, dtrMode_ = 2;
    std::string fclass_ = "0";
    std::string cmdLine_, lastCmdLine_;
    std::string toDte_, toLine_;
    TLinePacer dteToLine_, lineToDte_;
    Clock::time_point lastDteByte_;
    int escapeCount_ = 0;
    Clock::time_point lastEscapeByte_;
    bool riOn_ = false;
    Clock::time_point riOff_;
    bool lastDtr_ = false;
    // Programs of ended calls, told to end and reaped once they have.
    std::vector<pid_t> children_;
    std::vector<std::pair<const TModemScript*, Clock::time_point>> timedCalls_;
    // The once dial sections that have served their dial.
    std::vector<const TModemScript*> spentDials_;
    const Clock::time_point started_ = Clock::now();

    std::thread thread_;
};

// Links two simulators as the two ends of one telephone line: a dial on one that its scenario
// does not answer rings the other. connectText is what both report on connect.
class TModemBridge {
public:
    TModemBridge(TModemSim& a, TModemSim& b, std::string connectText = "33600/ARQ/V34/LAPM/V42BIS");
    ~TModemBridge();
    TModemBridge(const TModemBridge&) = delete;
    TModemBridge& operator=(const TModemBridge&) = delete;

private:
    std::shared_ptr<TBridgeLink> link_;
};
