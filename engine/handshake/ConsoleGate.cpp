#include "engine/handshake/ConsoleGate.h"

#include "config/ini/MemVorIni.h"
#include "core/text/StrUtil.h"
#include "engine/handshake/HandshakeStage.h"
#include "engine/line/MlrThr.h"

namespace {

unsigned Byte(char c) {
    return static_cast<unsigned char>(c);
}

} // namespace

std::string ConsolePassword() {
    std::string password = TrimBlanks(MemVorIni()->RemotePassword);
    if (password == RemoteConsoleDisabled) return {};
    return password;
}

bool HoldsPasswordLine(std::string_view text, std::string_view password) {
    const size_t m = password.size();
    if (m == 0 || text.size() <= m) return false;
    unsigned found = 0;
    for (size_t at = 0; at + m < text.size(); ++at) {
        unsigned diff = 0;
        for (size_t i = 0; i < m; ++i) diff |= Byte(text[at + i]) ^ Byte(password[i]);
        diff |= Byte(text[at + m]) ^ Byte('\r');
        found |= static_cast<unsigned>(diff == 0);
    }
    return found != 0;
}

bool ConsoleGateOpen(TMailerThread& line, std::string& password) {
    if (line.Session().Handshake.FailedPasswordLines >= ConsolePasswordTries) return false;
    password = ConsolePassword();
    return !password.empty();
}

void CountWrongPasswordLine(TMailerThread& line) {
    uint32_t& failed = line.Session().Handshake.FailedPasswordLines;
    if (failed >= ConsolePasswordTries) return;
    ++failed;
    // The line may be the password mistyped: its text is never written.
    line.Log(3, Format("Remote console: wrong password line *** from %s (%u of %u)", CallerSource(line),
                       failed, ConsolePasswordTries));
    if (failed == ConsolePasswordTries)
        line.Log(3, Format("Remote console: password no longer accepted from %s in this session",
                           CallerSource(line)));
}
