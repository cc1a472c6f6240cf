#include "engine/handshake/ConsoleGate.h"

#include <algorithm>

#include "config/ini/MemVorIni.h"
#include "core/text/StrUtil.h"
#include "engine/handshake/HandshakeStage.h"
#include "engine/line/MlrThr.h"

namespace {

unsigned Byte(char c) {
    return static_cast<unsigned char>(c);
}

bool HasVisibleChar(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > ' ' && b != 0x7F;
    });
}

// The caller's line that did not open the console: counted and logged without its text.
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

bool TakePasswordLines(TMailerThread& line) {
    THandshakeData& h = line.Session().Handshake;
    const THandshakeScanner& input = line.Session().Response;
    const std::string_view text = input.Text();
    const uint64_t judged = std::max(h.PasswordLinesEnd, input.Dropped());
    size_t from = static_cast<size_t>(std::min<uint64_t>(judged - input.Dropped(), text.size()));
    std::string password;
    size_t cr;
    while (ConsoleGateOpen(line, password) && (cr = text.find('\r', from)) != std::string_view::npos) {
        const std::string_view typed = text.substr(from, cr + 1 - from);
        from = cr + 1;
        h.PasswordLinesEnd = input.Dropped() + from;
        if (HoldsPasswordLine(typed, password)) return true;
        if (HasVisibleChar(typed)) CountWrongPasswordLine(line);
    }
    return false;
}
