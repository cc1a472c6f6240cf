// The AT command interpreter of the simulated modem.

#include <cctype>
#include <cstdio>

#include "tests/support/modem/ModemSim.h"

namespace {

// Collects DTE bytes into AT command lines, runs them and words the replies. CommandByte builds
// cmdLine_ and passes it to ExecuteLine, which walks the commands left to right and sends one OK
// at the end unless a command has already given its own result. Replies go through Result or
// InfoLine to Emit, which queues them in toDte_. Registers S3, S4 and S5 set both how input is
// parsed and how replies are framed. Dialling, answering and hanging up are handed to the call
// methods; the fax commands drive the player of the current call.
constexpr size_t MaxCommandLine = 255;

// Reads digits at i and moves i past them. No digits gives 0, so "ATE" equals "ATE0". Reading
// stops once n reaches 100000, which keeps it within int: "1234567" yields 123456 and leaves the 7
// in the line.
int Number(const std::string& s, size_t& i) {
    int n = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && n < 100000)
        n = n * 10 + (s[i++] - '0');
    return n;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct TResultCode {
    const char* Text;
    int Code;
};

// Numeric replies for V0. Result sends a text that is not listed here as it is.
constexpr TResultCode resultCodes[] = {{"OK", 0},    {"CONNECT", 1},     {"RING", 2}, {"NO CARRIER", 3},
                                       {"ERROR", 4}, {"NO DIALTONE", 6}, {"BUSY", 7}, {"NO ANSWER", 8}};

} // namespace

// ATZ passes false and gets the scenario's registers on top of the defaults; AT&F passes true and
// gets the defaults alone. A call in progress and the remembered command line are not touched.
void TModemSim::ResetProfile(bool factory) {
    for (int& r : regs_) r = 0;
    regs_[2] = '+';
    regs_[3] = '\r';
    regs_[4] = '\n';
    regs_[5] = 8;
    regs_[6] = 2;
    regs_[7] = 50;
    regs_[8] = 2;
    regs_[9] = 6;
    regs_[10] = 14;
    regs_[11] = 95;
    regs_[12] = 50;
    if (!factory)
        for (const auto& [n, v] : scenario_.Profile.Registers) regs_[n] = v;
    echo_ = verbose_ = true;
    quiet_ = false;
    resultSet_ = 4;
    dcdMode_ = 1;
    dtrMode_ = 2;
    fclass_ = "0";
}

void TModemSim::Emit(const std::string& bytes) {
    toDte_ += bytes;
}

// Frames text with S3 and S4 on both sides, "\r\nOK\r\n" by default. Quiet mode does not suppress
// it, so queries such as ATI still answer under Q1.
void TModemSim::InfoLine(const std::string& text) {
    const std::string end{static_cast<char>(regs_[3]), static_cast<char>(regs_[4])};
    Emit(end + text + end);
}

// The result set is applied before the numeric lookup, so under X1 BUSY first becomes NO CARRIER
// and then, with V0, code 3.
void TModemSim::Result(const std::string& given) {
    if (quiet_) return;
    std::string text = given;
    // The result sets of ATX: what a lower set cannot report comes out as NO CARRIER.
    if (text.rfind("CONNECT", 0) == 0 && resultSet_ == 0) text = "CONNECT";
    if (text == "BUSY" && resultSet_ < 3) text = "NO CARRIER";
    if (text == "NO DIALTONE" && resultSet_ != 2 && resultSet_ != 4) text = "NO CARRIER";
    if (text == "NO ANSWER" && resultSet_ < 1) text = "NO CARRIER";
    if (verbose_) {
        InfoLine(text);
        return;
    }
    // The lookup uses the bare word: "CONNECT 33600" is cut to its first 7 characters and gives
    // code 1.
    const std::string word = text.substr(0, text.rfind("CONNECT", 0) == 0 ? 7 : text.size());
    for (const TResultCode& r : resultCodes)
        if (word == r.Text) {
            Emit(std::to_string(r.Code) + static_cast<char>(regs_[3]));
            return;
        }
    Emit(text + static_cast<char>(regs_[3]));
}

void TModemSim::CommandByte(uint8_t b) {
    // The echo is queued before the line runs, so it precedes the reply, and the ATE0 that turns
    // echo off is itself still echoed in full.
    if (echo_) Emit(std::string(1, static_cast<char>(b)));
    if (b == regs_[3]) {
        std::string line;
        // cmdLine_ is emptied before the line runs, ready for the next command.
        line.swap(cmdLine_);
        ExecuteLine(line);
    } else if (b == regs_[5]) {
        if (!cmdLine_.empty()) cmdLine_.pop_back();
    } else if (b == '/' && Upper(cmdLine_) == "A") {
        // A/ runs the last command line again, without a CR.
        cmdLine_.clear();
        // Before any command has been run this is an empty line, which ExecuteLine ignores.
        ExecuteLine(lastCmdLine_);
    } else if (b != regs_[4] && b != 0 && cmdLine_.size() <= MaxCommandLine) {
        // One character above the limit is accepted on purpose of the check in ExecuteLine: a
        // 300-character line is held at 256, which is over 255 and gets ERROR instead of being run
        // cut short.
        cmdLine_ += static_cast<char>(b);
    }
}

void TModemSim::ExecuteLine(const std::string& line) {
    // Anything before the first "AT" is skipped, and a line without it gets no reply at all.
    const size_t at = Upper(line).find("AT");
    if (at == std::string::npos) return;
    if (line.size() > MaxCommandLine) {
        Result("ERROR");
        return;
    }
    lastCmdLine_ = line;
    {
        std::lock_guard guard(recordLock_);
        commandLines_.push_back(line);
    }
    const std::string cmds = line.substr(at + 2);
    size_t i = 0;
    // Commands take effect as they are read and are not undone: "ATE0X9" turns echo off and then
    // reports ERROR.
    while (i < cmds.size()) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(cmds[i++])));
        switch (c) {
        case ' ':
            break;
        case 'A':
            Answer();
            return;
        case 'D':
            // The rest of the line is the dial string, and Dial or the call's course gives the
            // result, so no OK follows.
            Dial(cmds.substr(i));
            return;
        case 'O':
            Number(cmds, i);
            if (mode_ != Mode::OnlineCommand) {
                Result("NO CARRIER");
                return;
            }
            GoOnline();
            Result("CONNECT " + call_->ConnectText);
            return;
        case 'H':
            Number(cmds, i);
            // The call ends with no result of its own; the OK at the end of the line is the reply.
            if (call_) EndCall("", "hangup");
            break;
        case 'Z':
            Number(cmds, i);
            if (call_) EndCall("", "hangup");
            ResetProfile(false);
            break;
        case 'E':
            echo_ = Number(cmds, i) != 0;
            break;
        case 'V':
            verbose_ = Number(cmds, i) != 0;
            break;
        case 'Q':
            quiet_ = Number(cmds, i) != 0;
            break;
        case 'X': {
            const int n = Number(cmds, i);
            if (n > 4) {
                Result("ERROR");
                return;
            }
            resultSet_ = n;
            break;
        }
        case 'I':
            Number(cmds, i);
            InfoLine(scenario_.Profile.Ident);
            break;
        case 'B':
        case 'C':
        case 'L':
        case 'M':
        case 'N':
        case 'P':
        case 'T':
        case 'W':
        case 'Y':
            Number(cmds, i);
            break;
        case 'S': {
            const int n = Number(cmds, i);
            if (n > 255) {
                Result("ERROR");
                return;
            }
            if (i < cmds.size() && cmds[i] == '=') {
                // The increment steps over '=' before the digits are read, so "S0=2" stores 2 and
                // "S0=" stores 0.
                const int v = Number(cmds, ++i);
                if (v > 255) {
                    Result("ERROR");
                    return;
                }
                regs_[n] = v;
            } else if (i < cmds.size() && cmds[i] == '?') {
                ++i;
                char text[8];
                // Three digits with leading zeros: S7 at its default reads "050".
                std::snprintf(text, sizeof text, "%03d", regs_[n]);
                InfoLine(text);
            }
            break;
        }
        case '&': {
            const char what =
                i < cmds.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(cmds[i++]))) : 0;
            const int n = Number(cmds, i);
            if (what == 'C') dcdMode_ = n;
            if (what == 'D') dtrMode_ = n;
            if (what == 'F') ResetProfile(true);
            break;
        }
        case '\\':
        case '%':
            if (i < cmds.size()) ++i;
            Number(cmds, i);
            break;
        case '+': {
            // An extended command runs to the next ';' or the line's end, so "+FCLASS=2;E0" still
            // runs E0.
            size_t end = cmds.find(';', i);
            std::string command = cmds.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? cmds.size() : end + 1;
            if (!ExtendedCommand(Upper(command))) return;
            break;
        }
        default:
            if (!scenario_.Profile.UnknownIsOk) {
                Result("ERROR");
                return;
            }
            Number(cmds, i);
            break;
        }
    }
    Result("OK");
}

// False means the result has already been sent and the line stops. Unrecognised settings return
// true and so end in OK.
bool TModemSim::ExtendedCommand(const std::string& command) {
    if (command == "FCLASS=?") {
        InfoLine("0,1,2,2.0");
    } else if (command == "FCLASS?") {
        InfoLine(fclass_);
    } else if (command.rfind("FCLASS=", 0) == 0) {
        const std::string value = command.substr(7);
        if (value != "0" && value != "1" && value != "2" && value != "2.0") {
            Result("ERROR");
            return false;
        }
        fclass_ = value;
    } else if (command == "FDR") {
        return FaxCommand(command);
    }
    return true;
}

// Returns false on every path, because the reply is complete or, with a page to come, its OK waits
// for FaxPageByte.
bool TModemSim::FaxCommand(const std::string&) {
    if (!call_ || !call_->Fax || mode_ != Mode::FaxCommand) {
        Result("ERROR");
        return false;
    }
    const bool page = call_->Fax->PageLeft();
    for (const std::string& line : call_->Fax->ReceiveLines()) InfoLine(line);
    if (page) {
        mode_ = Mode::FaxPage;
        return false;
    }
    // No page is left: the DTE gets its OK, and the call ends without a further result.
    Result("OK");
    Note("fax done");
    EndCall("", "");
    return false;
}

// Holds the page back until the DTE sends DC2, ignoring other bytes. The page data, its closing
// lines and OK then go out together, and the mode returns to FaxCommand so that another +FDR can
// ask for the next page.
void TModemSim::FaxPageByte(uint8_t b) {
    constexpr uint8_t Dc2 = 18;
    if (b != Dc2) return;
    ++call_->FaxPages;
    Note("fax page " + std::to_string(call_->FaxPages));
    Emit(call_->Fax->TakePageData());
    for (const std::string& line : call_->Fax->PageEndLines()) InfoLine(line);
    Result("OK");
    mode_ = Mode::FaxCommand;
}
