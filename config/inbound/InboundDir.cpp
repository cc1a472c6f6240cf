/*
 * Chooses the directory and move mode for a received file. GetInboundDir starts from the default
 * inbound, takes a copy of the "&" rules and tests them in configuration order. The copy is made
 * under the configuration lock, which is released before masks are matched or a note is logged.
 * Whichever directory results goes through ExpandHomePath last.
 */
#include "config/inbound/InboundDir.h"

#include <algorithm>
#include <vector>

#include "config/inbound/DirMacros.h"
#include "config/ini/MemVorIni.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"

namespace {

struct TRoutingRule {
    std::string Masks;
    std::string Command;
};

std::vector<TRoutingRule> RoutingRules() {
    std::vector<TRoutingRule> rules;
    TCfgLock lock;
    if (!CfgExists() || !Cfg().ExtA || !Cfg().ExtB) return rules;
    const TStringColl& masks = *Cfg().ExtA;
    const TStringColl& commands = *Cfg().ExtB;
    // Masks and commands are paired by index, so with five masks and three commands only the first
    // three pairs count.
    const int64_t count = std::min(masks.Count(), commands.Count());
    for (int64_t i = 0; i < count; ++i) {
        std::string command = TrimBlanks(commands.StringAt(i));
        if (command.starts_with('&')) rules.push_back({masks.StringAt(i), std::move(command)});
    }
    return rules;
}

// One matching token is enough. A token that is an address mask is never tried as a file mask; in
// an insecure session one that is not a plain address is passed over and the next token is tried.
bool RuleMatches(const TRoutingRule& rule, const TFidoAddress& addr, std::string_view fileName, bool secure) {
    std::string masks;
    ExpandFileMaskMacros(TrimBlanks(rule.Masks), masks);
    while (!TrimBlanks(masks).empty()) {
        const std::string token = CutToken(masks, ' ');
        if (token.empty()) continue;
        if (IsValidAddrMask(token)) {
            if ((secure || IsFidoAddr(token)) && MatchAddrMask(addr, token)) return true;
        } else if (MatchWildcard(fileName, token)) {
            return true;
        }
    }
    return false;
}

// Windows would refuse such a name; here it would be a directory of its own or the parent.
bool UsableDirName(std::string_view dir) {
    if (std::any_of(dir.begin(), dir.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; }))
        return false;
    const std::string trimmed = TrimBlanks(dir);
    return !trimmed.empty() && trimmed != "." && trimmed != "..";
}

} // namespace

TInboundTarget GetInboundDir(const TFidoAddress& addr, std::string_view fileName, bool secure,
                             const TRuleLog& log) {
    const std::shared_ptr<const TMemVorIni> ini = MemVorIni();
    const std::string defaultDir = secure ? ini->SecureInbound : ini->Inbound;
    TInboundTarget target{defaultDir, InboundKeepExisting};
    for (const TRoutingRule& rule : RoutingRules()) {
        if (!RuleMatches(rule, addr, fileName, secure)) continue;
        // A command "&^/in/new" becomes "^/in/new" here, then replace mode with the directory
        // "/in/new".
        std::string command = rule.Command.substr(1);
        int32_t mode = InboundKeepExisting;
        if (command.starts_with('^')) {
            mode = InboundReplaceExisting;
            command.erase(0, 1);
        }
        std::string dir =
            ReplaceDirMacro(command, &addr, std::nullopt, nullptr, DirMacroDate | DirMacroAddress);
        if (UsableDirName(dir)) {
            target = {std::move(dir), mode};
        } else {
            LogRuleNote(log, Format("Inbound rule \"%s\" gives no usable directory (\"%s\"); using %s",
                                    rule.Command, dir, defaultDir));
        }
        // The first matching rule ends the search even when its directory was refused; target then
        // still holds the default directory and mode.
        break;
    }
    target.Dir = ExpandHomePath(target.Dir);
    return target;
}
