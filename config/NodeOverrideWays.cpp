/*
 * Turns the configured override of a node into the ways to reach it, separately for dialup and IP.
 * The override text is copied out under the configuration lock, parsed, and each way is completed
 * with nodelist flags and checked against the kind of line. A null list means that no usable way
 * came out, so callers do not get an empty one.
 */
#include "config/NodeOverrideWays.h"

#include <optional>
#include <string>

#include "config/CfgContainer.h"
#include "config/NodeLookup.h"
#include "core/IpFlags.h"
#include "core/NodeItems.h"
#include "core/OnlineTimes.h"
#include "core/Overrides.h"
#include "core/StringColl.h"

namespace {

// The first record with the address wins. The text is returned as a copy, so it can be used after
// the lock is gone, and nullopt keeps a missing override apart from an empty text.
std::optional<std::string> OverrideText(const TFidoAddress& addr, bool dialup) {
    TCfgLock lock;
    if (!CfgExists()) return std::nullopt;
    const TAbsNodeOvrColl* overrides = dialup ? static_cast<const TAbsNodeOvrColl*>(Cfg().DialupNodeOvrs.get())
                                              : static_cast<const TAbsNodeOvrColl*>(Cfg().IPNodeOvrs.get());
    if (!overrides) return std::nullopt;
    for (int64_t i = 0; i < overrides->Count(); ++i)
        if (overrides->Rec(i)->Addr == addr) return overrides->Rec(i)->Ovr;
    return std::nullopt;
}

// The way's own flags over the base flags: "!ALL" drops the base, an online time of the way's
// own replaces the base's, "!X" removes X, any other flag is added once.
std::string MergeFlags(std::string_view baseText, std::string_view ownText) {
    // For example, base "CM,IBN,V34" with own "!V34,IBN,XA" gives "CM,IBN,XA": V34 is removed, IBN
    // is already there and XA is appended.
    TStringColl base;
    base.AddTokens(baseText, ',', false);
    TStringColl own;
    own.AddTokens(ownText, ',', false);
    if (own.ContainsText("!ALL"))
        base.FreeAll();
    else if (own.ContainsText("!CM") || own.ContainsText("CM") || LocalOnlineTimeFromFlags(ownText).any())
        RemoveOnlineFlags(base);
    for (int64_t i = 0; i < own.Count(); ++i) {
        const std::string& flag = own.StringAt(i);
        if (!flag.empty() && flag[0] == '!') {
            // "!ALL" passes through here as well, but the base was emptied before the loop.
            const int64_t at = base.IndexOfText(std::string_view(flag).substr(1));
            if (at >= 0) base.FreeAt(at);
        } else if (!base.ContainsText(flag)) {
            base.Add(flag);
        }
    }
    return base.JoinChar(',');
}

// The item goes into Phone or IpHost according to dialup, and the other field keeps its default.
std::unique_ptr<TAdvNodeData> MakeWay(bool dialup, const std::string& item, std::string flags) {
    auto way = std::make_unique<TAdvNodeData>();
    way->Flags = std::move(flags);
    (dialup ? way->Phone : way->IpHost) = item;
    return way;
}

} // namespace

std::unique_ptr<TColl> ConfigNodeOverrideWays(const TFidoAddress& addr, bool dialup, const TFidoNode* nodelistNode) {
    const std::optional<std::string> text = OverrideText(addr, dialup);
    if (!text) return nullptr;
    std::string errText;
    std::string badWay;
    const std::unique_ptr<TColl> parsed = ParseOverride(*text, &errText, &badWay, dialup);
    if (!parsed) return nullptr;
    auto ways = std::make_unique<TColl>();
    for (int64_t i = 0; i < parsed->Count(); ++i) {
        const auto* ovr = parsed->At<TOvrData>(i);
        std::string item = ovr->Direct;
        std::string baseFlags;
        // An override without a direct number or host names another node, whose phone and flags
        // are used. A direct item takes its base flags from the node's own nodelist entry, or
        // starts with none if there is no entry.
        if (item.empty()) {
            const TFidoNode* named = FindNode(ovr->Addr);
            // An unknown node costs just this way; the remaining ones are still tried.
            if (!named) continue;
            item = named->Phone;
            baseFlags = named->Flags;
        } else if (nodelistNode) {
            baseFlags = nodelistNode->Flags;
        }
        if (!IsItemForLineKind(item, dialup)) continue;
        std::string flags = MergeFlags(baseFlags, ovr->Flags);
        if (!IsItemConsistentWithFlags(item, flags, dialup)) {
            // A dialup way that conflicts with its flags gets a second check with the IP flags
            // removed, since those may come from the nodelist entry. An IP way has no such
            // fallback.
            if (!dialup) continue;
            TStringColl reduced;
            reduced.AddTokens(flags, ',', false);
            RemoveIpFlags(reduced);
            flags = reduced.JoinChar(',');
            if (!IsItemConsistentWithFlags(item, flags, dialup)) continue;
        }
        ways->Add(MakeWay(dialup, item, std::move(flags)));
    }
    if (ways->Count() == 0) return nullptr;
    return ways;
}

bool ApplyNodeOverrides(const TFidoAddress& addr, TAdvNode& node, const TFidoNode* dialupSource,
                        const TFidoNode* ipSource) {
    // Both lists are assigned every time, so ways from an earlier call are replaced, if need be by
    // null. The result is true when at least one kind has ways.
    node.DialupWays = ConfigNodeOverrideWays(addr, true, dialupSource);
    node.IpWays = ConfigNodeOverrideWays(addr, false, ipSource);
    return node.DialupWays || node.IpWays;
}
