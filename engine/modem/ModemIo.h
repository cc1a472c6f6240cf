#pragma once
// The modem I/O of a line thread: commands with their control characters, the port's input,
// the modem's responses, the connect text and speed, hang-up and the dial string. All of it runs
// on the line's own thread.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/modem/ModemIo.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/line/LineServices.h"

class TMailerThread;
class TModemRec;

// The event atoms read here.
constexpr int32_t AtomModemCommandInit = 1; // ... 6 "Modem Command Info", by TModemCommand
constexpr int32_t AtomReplaceModem = 8;
constexpr int32_t AtomLinkRequired = 16;
constexpr int32_t AtomLinkForbidden = 17;
constexpr int32_t AtomAcceptSpeedMin = 18;
constexpr int32_t AtomRings = 20;
constexpr int32_t AtomModemDisableReinit = 21;
constexpr int32_t AtomAcceptNoIncoming = 38;
constexpr int32_t AtomTransmitSpeedMin = 47;
constexpr int32_t AtomResponseLogFormat = 55;
constexpr int32_t AtomInputLogFormat = 56;
constexpr int32_t AtomWatchdogReset = 57;
constexpr int32_t AtomWatchdogExtApp = 58;
constexpr int32_t AtomModemErrorExtApp = 59;

// Response indexes of a modem record; NoResponse when nothing matched.
enum TModemResponse : int {
    RespRing = 0,
    RespConnect = 1,
    RespOk = 2,
    RespBusy = 3,
    RespNoCarrier = 4,
    RespNoDial = 5,
    RespError = 6,
    RespVoice = 7,
    RespRinging = 8,
    NoResponse = 9
};

// Command indexes of a modem record.
enum TModemCommand : int { CmdInit = 0, CmdAnswer, CmdPrefix, CmdSuffix, CmdHangup, CmdInfo };

// Sends a command a character at a time with its control characters: "!" CR, "\" the next
// character as it is, "^" and "v" raise and drop DTR, "`" waits 100 ms and "~" 500 ms, "|" sends
// CR and waits up to 3 seconds for OK. False when a "|" got another response or none.
bool SendModemCommand(TMailerThread& line, std::string_view text);
// Reads what the port holds into the response and scan buffers, shows it on the terminal and
// runs the scanners; true when anything came.
bool ReadIncoming(TMailerThread& line);
// The first response found in the response buffer (consumed with what came before it), or
// NoResponse.
int MatchModemResponse(TMailerThread& line);
// The connect text and speed; the next state: fax, handshake start or msInit.
void GetConnectSpeed(TMailerThread& line);
// A TCP/IP line closes its port as soon as its last output is out (half a second at most).
bool HangUp(TMailerThread& line);
// Builds the dial command from the dial-translation rows and sends it; msError when sending
// failed.
void DialNode(TMailerThread& line, const std::string& phone, const std::string& nodeFlags);

// The command of the modem record in use, replaced by its event atom when one is active.
std::string ModemCommand(TMailerThread& line, TModemCommand which);
// The modem record in use refreshed at most every 10 seconds, and the scanners rebuilt from the
// active events unless input arrived since the last refresh.
void RefreshModemAndScanners(TMailerThread& line);

// Sleeps on the line's wait (the virtual clock of a test).
void ModemPause(TMailerThread& line, uint32_t ms);

// The modem control the line's wait and the operator's commands go through.
class TModemControl : public TLineModem {
public:
    void SendModemCommand(TMailerThread& line, const std::string& text) override;
    bool ReadIncoming(TMailerThread& line) override;
};
TModemControl& ModemControl();
