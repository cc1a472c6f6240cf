#pragma once
// What a simulated modem (TModemSim) plays: its power-on profile, what each dialled number
// gives, and the incoming calls. A scenario is a small text file:
//
//   # A comment runs to the end of the line; blank lines are skipped. Words are separated by
//   # blanks; a TEXT is one word or "a quoted text" with \r \n \t \\ \" and \xHH escapes.
//   # A DURATION is 250ms, 2s or 1.5s.
//
//   modem                      the power-on profile (ATZ goes back to it); at most once, first
//     ident TEXT               what ATI answers (default "Kelvo simulated modem")
//     register N VALUE         power-on value of S-register N: S0 rings before auto-answer
//                              (0: none), S2 escape character (43 "+"), S3/S4/S5 CR, LF, BS,
//                              S7 seconds to wait for carrier (50), S12 guard time in 20 ms (50)
//     unknown ok|error         the answer to a command the modem does not know (default error)
//     ring-interval DURATION   time between two RINGs of an incoming call (default 6s)
//     rate BYTES              bytes per second a call carries each way; 0 (default): no pacing
//
//   dial PATTERN [once]        a dial string matching PATTERN ("*" matches any run; blanks and a
//     STEP...                  leading T or P are not part of the dial string) plays these
//                              steps; the first matching section wins. A section marked once
//                              serves one dial only, so that redials of one number can each
//                              go their own way (BUSY, then NO CARRIER, then the bridge)
//   call NAME [at DURATION]    an incoming call, played when asked for (TModemSim::PlayCall,
//     STEP...                  kelvo-modem's "call NAME" on standard input) or that long after
//                              the simulator started
//
// Steps, in order:
//   wait DURATION              nothing happens for that long
//   result TEXT                a result code ("BUSY", "NO CARRIER", "RINGING", ...); BUSY,
//                              NO CARRIER, NO DIALTONE, NO ANSWER and ERROR end the attempt
//   silence                    nothing more: the attempt lasts until the DTE aborts it (no S7
//                              time-out)
//   ring N                     N RINGs, ring-interval apart (the first at once); the call is
//                              answered by ATA or by S0; unanswered, the caller gives up
//   connect TEXT               "CONNECT TEXT" (ATX0: "CONNECT"), DCD up, data mode
//   inject TEXT                bytes to the DTE as if from the remote
//   expect TEXT [DURATION]     waits until the DTE has sent TEXT since CONNECT; past DURATION
//                              (default 10s) the remote hangs up
//   drop                       the remote hangs up: "NO CARRIER", DCD down
//   drop after N bytes         ... once the DTE has sent N bytes since CONNECT (the steps go on)
//   drop after DURATION        ... that long from now (the steps go on)
//   exec PROGRAM [ARG...]      hands the data channel to PROGRAM as its standard input and
//                              output; its end (end of file on its output) drops the carrier
//   fax 2|2.0 [id TEXT] [dcs LIST] [pts LIST] FILE...
//                              an incoming fax call in Class 2 or 2.0: on answer "+FCON" (2.0:
//                              "+FCO"), the station id, the DCS, OK; each AT+FDR sends one page
//                              (the file's bytes, DLE-stuffed, after the DTE's DC2) followed by
//                              PTS, ET and OK; the AT+FDR after the last page gets the hang-up
//                              report. LIST is comma-separated numbers (dcs default
//                              0,3,0,2,0,0,0,0, pts default 1)
//
// A dial section that ends without CONNECT or a final result waits for carrier (S7), then gives
// "NO CARRIER". Once connected, the call lasts after the last step until one side hangs up.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using TModemDuration = std::chrono::milliseconds;

struct TFaxCallScript {
    bool Class20 = false;
    std::string StationId = "KELVO SIM";
    std::string Dcs = "0,3,0,2,0,0,0,0";
    std::string Pts = "1";
    std::vector<std::string> PageFiles;
};

struct TModemStep {
    enum class Kind {
        Wait,
        Result,
        Silence,
        Ring,
        Connect,
        Inject,
        Expect,
        Drop,
        DropAfterBytes,
        DropAfterTime,
        Exec,
        Fax
    };
    Kind What = Kind::Wait;
    std::string Text;
    TModemDuration Duration{0};
    int64_t Count = 0;
    std::vector<std::string> Args;
    TFaxCallScript Fax;
};

struct TModemScript {
    // The dial pattern, or the call's name.
    std::string Name;
    std::optional<TModemDuration> At;
    // A dial section that serves one dial only.
    bool Once = false;
    std::vector<TModemStep> Steps;
};

struct TModemProfile {
    std::string Ident = "Kelvo simulated modem";
    std::map<int, int> Registers;
    bool UnknownIsOk = false;
    TModemDuration RingInterval = std::chrono::seconds(6);
    int64_t RateBps = 0;
};

struct TModemScenario {
    TModemProfile Profile;
    std::vector<TModemScript> Dials;
    std::vector<TModemScript> Calls;

    // Nothing, with the line number and what is wrong in error, for a text it cannot read.
    static std::optional<TModemScenario> Parse(std::string_view text, std::string& error);
    static std::optional<TModemScenario> Load(const std::string& path, std::string& error);

    // The first dial section whose pattern the dial string matches, passing over the once
    // sections already spent; nil when none.
    const TModemScript* DialFor(const std::string& dialString,
                                const std::vector<const TModemScript*>& spent = {}) const;
    const TModemScript* Call(const std::string& name) const;
};

// "*" matches any run of characters, everything else itself.
bool MatchesDialPattern(std::string_view pattern, std::string_view text);
