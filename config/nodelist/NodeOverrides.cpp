/*
 * Turns a node's override text into a collection of ways for one side, dial-up or TCP/IP. The text
 * comes from the imported list or, failing that, from the configuration; once parsed, each item
 * goes through ResolveWay, which finds the phone or host, merges the flags and drops what does not
 * suit the side. The CRAM check uses the same two sources but scans the raw text.
 */
#include "config/nodelist/NodeOverrides.h"

#include <optional>
#include <string>

#include "config/imports/ImportedOverrides.h"
#include "config/nodelist/NodeFinder.h"
#include "config/records/CfgContainer.h"
#include "core/coll/xColl.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"

namespace {

std::optional<std::string> ConfiguredOverride(const TFidoAddress& addr, bool dialup) {
    // The text is returned by value, so it stays usable after the lock is left and the member is
    // replaced.
    TCfgLock lock;
    if (!CfgExists()) return std::nullopt;
    const TAbsNodeOvrColl* coll = dialup ? static_cast<const TAbsNodeOvrColl*>(Cfg().DialupNodeOvrs.get())
                                         : static_cast<const TAbsNodeOvrColl*>(Cfg().IPNodeOvrs.get());
    if (!coll) return std::nullopt;
    for (int64_t i = 0; i < coll->Count(); ++i)
        if (coll->Rec(i)->Addr == addr) return coll->Rec(i)->Ovr;
    return std::nullopt;
}

void SplitFlags(std::string_view text, TStringColl& flags) {
    std::string rest(text);
    while (!rest.empty()) {
        std::string flag = CutToken(rest, ',');
        if (!flag.empty()) flags.Add(flag);
    }
}

// The way's own flags applied to the flags of the entry it stands on.
void MergeFlags(std::string_view baseText, std::string_view ownText, TStringColl& flags) {
    SplitFlags(baseText, flags);
    TStringColl own;
    SplitFlags(ownText, own);
    // This runs before the own flags are added, so only base flags go: all of them for "!ALL", or
    // just the online ones when the way cancels CM or names its own hours.
    if (own.ContainsText("!ALL"))
        flags.FreeAll();
    else if (own.ContainsText("!CM") || LocalOnlineTimeFromFlags(ownText).any())
        RemoveOnlineFlags(flags);
    // Own flags apply in written order. Base "CM,V34" with own "!V34,V42" gives "CM,V42"; a flag
    // already present is not added twice.
    for (int64_t i = 0; i < own.Count(); ++i) {
        const std::string& flag = own.StringAt(i);
        if (flag.starts_with('!')) {
            const std::string_view name = std::string_view(flag).substr(1);
            for (int64_t at = flags.IndexOfText(name); at != -1; at = flags.IndexOfText(name))
                flags.FreeAt(at);
        } else if (!flags.ContainsText(flag)) {
            flags.Add(flag);
        }
    }
}

std::unique_ptr<TAdvNodeData> MakeWay(const std::string& item, const std::string& flags, bool dialup) {
    auto way = std::make_unique<TAdvNodeData>();
    (dialup ? way->Phone : way->IpHost) = item;
    way->Flags = flags;
    return way;
}

std::unique_ptr<TAdvNodeData> ResolveWay(const TOvrData& ovr, bool dialup, const TFidoNode* nodelistNode) {
    std::string item = ovr.Direct;
    std::string baseFlags;
    // Without a direct item the way borrows both phone field and flags from the entry at its
    // address, and is dropped if that is not listed. A direct item takes only flags, from the
    // node's own entry.
    if (item.empty()) {
        const TFidoNode* entry = FindListedNode(ovr.Addr);
        if (!entry) return nullptr;
        item = entry->Phone;
        baseFlags = entry->Flags;
    } else if (nodelistNode) {
        baseFlags = nodelistNode->Flags;
    }
    if (!IsItemForLineKind(item, dialup)) return nullptr;
    TStringColl flags;
    MergeFlags(baseFlags, ovr.Flags, flags);
    std::string joined = flags.JoinChar(',');
    if (IsItemConsistentWithFlags(item, joined, dialup)) return MakeWay(item, joined, dialup);
    if (!dialup) return nullptr;
    // A dial-up way that clashes with its flags gets a second try without the IP flags; a TCP/IP
    // way has been dropped by now.
    RemoveIpFlags(flags);
    joined = flags.JoinChar(',');
    if (IsItemConsistentWithFlags(item, joined, dialup)) return MakeWay(item, joined, dialup);
    return nullptr;
}

} // namespace

std::unique_ptr<TColl> GetNodeOverrides(const TFidoAddress& addr, bool dialup,
                                        const TFidoNode* nodelistNode) {
    std::optional<std::string> text = ImportedOverrides(dialup).FindOverride(addr);
    if (!text) text = ConfiguredOverride(addr, dialup);
    if (!text) return nullptr;
    std::string errText;
    std::string badWay;
    std::unique_ptr<TColl> ovrs = ParseOverride(*text, &errText, &badWay, dialup);
    if (!ovrs) return nullptr;
    // Stays nil until a way resolves, so the result is never an empty collection.
    std::unique_ptr<TColl> ways;
    for (int64_t i = 0; i < ovrs->Count(); ++i)
        if (auto way = ResolveWay(*ovrs->At<TOvrData>(i), dialup, nodelistNode))
            AddNodeWay(ways, std::move(way));
    return ways;
}

void AddNodeWay(std::unique_ptr<TColl>& coll, std::unique_ptr<TAdvNodeData> way) {
    if (!coll) coll = std::make_unique<TColl>();
    coll->Add(std::move(way));
}

bool NodeRequiresCram(const TFidoAddress& addr) {
    std::optional<std::string> text = ImportedOverrides(false).FindOverride(addr);
    if (!text) text = ConfiguredOverride(addr, false);
    if (!text) return false;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t end = rest.find_first_of(", \t");
        if (UpperCase(rest.substr(0, end)) == CramRequiredFlag) return true;
        // Must stop at the last token: npos + 1 wraps to 0, which would remove nothing and loop
        // forever.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}
