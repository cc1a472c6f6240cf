/*
 * Turns a node's flag list into a way of calling it. The flags are split into upper-case tokens,
 * the first row of a preference table that shares a token is chosen, and the host text may then
 * replace that row's port. Both outputs are written only on success, so a refused node leaves the
 * caller's port and core as they were.
 */
#include "engine/polls/IpProtocol.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "core/ftn/IpAddress.h"

namespace {

struct TIpProtocol {
    std::array<std::string_view, 5> Flags;
    int32_t Port;
    uint8_t Core;
};

// In the order of preference: a way that offers BinkP is called by BinkP.
constexpr std::array<TIpProtocol, 3> Protocols{{
    {{"BND", "BNP", "BINKD", "BINKP", "IBN"}, 24554, 4},
    {{"IFC", "", "", "", ""}, 60179, 2},
    {{"TCP", "IP", "TEL", "IVM", "VMP"}, 23, 3},
}};

std::vector<std::string> FlagTokens(const std::string& flags) {
    std::vector<std::string> tokens;
    std::string token;
    for (size_t i = 0; i <= flags.size(); ++i) {
        if (i == flags.size() || flags[i] == ',') {
            // An empty token must be dropped, since it would match the blank fillers of the IFC
            // row; "ibn,,Tcp" gives IBN and TCP.
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += static_cast<char>(std::toupper(static_cast<unsigned char>(flags[i])));
        }
    }
    return tokens;
}

} // namespace

bool SelectIpProtocol(const std::string& host, const std::string& flags, int32_t& port, uint8_t& core) {
    const std::vector<std::string> tokens = FlagTokens(flags);
    const TIpProtocol* chosen = nullptr;
    for (const TIpProtocol& protocol : Protocols) {
        bool named = std::any_of(tokens.begin(), tokens.end(), [&](const std::string& token) {
            return std::find(protocol.Flags.begin(), protocol.Flags.end(), token) != protocol.Flags.end();
        });
        if (named) {
            chosen = &protocol;
            break;
        }
    }
    if (!chosen) return false;
    int32_t given = -1;
    if (!ParseIpPort(host, &given) && ParseHostPort(host, &given).empty()) return false;
    // A port that is not positive falls back to the row's own: -1 or 0 with IBN yields 24554.
    port = given > 0 ? given : chosen->Port;
    core = chosen->Core;
    return true;
}
