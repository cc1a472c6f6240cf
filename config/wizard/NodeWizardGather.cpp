/*
 * Collects, for each node address, what the configuration says about that node. GatherSettings
 * copies the values that the store can write back, such as passwords, polls, overrides and file
 * boxes; GatherRefs then marks where else the address is mentioned. Both walk the configuration
 * lists, turn entries into addresses through the ForEach helpers and write into the record that
 * coll.Node gives for the address. A full gathering empties the collection and runs both passes,
 * while a partial one keeps the records and renews only the references.
 */
#include <algorithm>
#include <set>
#include <string_view>

#include "config/records/CfgContainer.h"
#include "config/rules/Restrict.h"
#include "config/wizard/NodeWizard.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"

namespace {

// Compared with the Typ of an event atom in ForEachAtomAddr; an atom with another number
// contributes no address.
constexpr int32_t AtomRestrictionRequired = 10;
constexpr int32_t AtomRestrictionForbidden = 11;
constexpr int32_t AtomAcceptNodesRequired = 14;
constexpr int32_t AtomAcceptNodesForbidden = 15;
constexpr int32_t AtomPassword = 44;

// Keeps the ids in the order they were first met. The search is linear, and a repeated id leaves
// the list unchanged.
void AddIdOnce(std::vector<int32_t>& ids, int32_t id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// The addresses of an address list text; what is no address is skipped.
template <typename F> void ForEachListedAddr(std::string_view text, F&& f) {
    // The list is freed when this function returns, so f has to copy an address it wants to keep.
    std::unique_ptr<TFidoAddrColl> list = AddrListFromStrSkip(text, true);
    for (int64_t i = 0; i < CollCount(list.get()); ++i) f(list->Addr(i));
}

template <typename F> void ForEachAddr(const TFidoAddrColl& list, F&& f) {
    for (int64_t i = 0; i < list.Count(); ++i) f(list.Addr(i));
}

// The plain addresses that stand as items of a restriction line; a line that does not parse
// names none.
template <typename F> void ForEachRestrictAddr(std::string_view line, F&& f) {
    const auto items = ParseRestrictLine(line, nullptr);
    if (!items) return;
    for (const TRestrictItem& item : *items)
        if (item.Typ == TNodeItemKind::Address) f(item.Addr);
}

// Required lines are visited before forbidden ones, and f is not told which list an address came
// from. Both lists must exist, since they are dereferenced without a check. f is passed on as an
// lvalue because it is called many times.
template <typename F> void ForEachRestrictAddr(const TRestrictionData& data, F&& f) {
    for (const TStringColl* lines : {data.Required.get(), data.Forbidden.get()})
        for (int64_t i = 0; i < lines->Count(); ++i) ForEachRestrictAddr(lines->StringAt(i), f);
}

// The lines that are one plain address each.
template <typename F> void ForEachAddrLine(const TStringColl& lines, F&& f) {
    for (int64_t i = 0; i < lines.Count(); ++i)
        if (const auto addr = ParseFidoAddr(TrimBlanks(lines.StringAt(i)))) f(*addr);
}

template <typename F> void ForEachAtomAddr(const TEventAtom& atom, F&& f) {
    // The number decides how the text is read: restriction atoms hold one restriction line, the
    // others an address list. The casts guard against an atom whose class does not fit its number;
    // such an atom is passed over.
    switch (atom.Typ) {
    case AtomRestrictionRequired:
    case AtomRestrictionForbidden:
        if (const auto* s = dynamic_cast<const TEvParString*>(&atom)) ForEachRestrictAddr(s->S, f);
        break;
    case AtomAcceptNodesRequired:
    case AtomAcceptNodesForbidden:
        if (const auto* s = dynamic_cast<const TEvParString*>(&atom)) ForEachListedAddr(s->S, f);
        break;
    case AtomPassword:
        if (const auto* s = dynamic_cast<const TEvParDStr*>(&atom)) ForEachListedAddr(s->S1, f);
        break;
    default:
        break;
    }
}

// Fills in values only and resets nothing, so SecondPassword is right only when the records start
// out fresh; Gather empties the collection first for that reason.
void GatherSettings(TNodeWizzardColl& coll, const TCfgContainer& cfg) {
    if (cfg.Passwords) {
        // The first record that names an address is the one sessions use.
        std::set<TFidoAddress, TFidoAddrLess> named;
        for (int64_t i = 0; i < cfg.Passwords->Count(); ++i) {
            const TPasswordRec& rec = *cfg.Passwords->Rec(i);
            ForEachAddr(*rec.List, [&](const TFidoAddress& a) {
                TNodeWizzardRec& node = coll.Node(a);
                // insert reports true only for the first place of an address. If records 0 and 3
                // both name a node, it gets the password of record 0, and record 3 merely sets
                // SecondPassword. An address repeated within one record counts as a second place
                // too. TLaterPasswords in the store follows the same order.
                if (named.insert(a).second)
                    node.Password = rec.Password;
                else
                    node.SecondPassword = true;
            });
        }
    }
    if (cfg.DialupNodeOvrs)
        for (int64_t i = 0; i < cfg.DialupNodeOvrs->Count(); ++i) {
            const TNodeOvr& ovr = *cfg.DialupNodeOvrs->Rec(i);
            // When an address has several entries, the text of the later one replaces the earlier.
            coll.Node(ovr.Addr).DialupOvr = ovr.Ovr;
        }
    if (cfg.IPNodeOvrs)
        for (int64_t i = 0; i < cfg.IPNodeOvrs->Count(); ++i) {
            const TNodeOvr& ovr = *cfg.IPNodeOvrs->Rec(i);
            coll.Node(ovr.Addr).IpOvr = ovr.Ovr;
        }
    if (cfg.PerPolls)
        for (int64_t i = 0; i < cfg.PerPolls->Count(); ++i) {
            const TPerPollRec& rec = *cfg.PerPolls->Rec(i);
            ForEachAddr(*rec.List, [&](const TFidoAddress& a) { coll.Node(a).PerPoll = rec.Cron; });
        }
    if (cfg.ExtPolls)
        for (int64_t i = 0; i < cfg.ExtPolls->Count(); ++i) {
            const TExtPoll& poll = *cfg.ExtPolls->Rec(i);
            // Must be joined exactly as StoreExtPolls joins it for comparison: options "a" and
            // application "b" give "a|b". With any other form an unedited node would look changed
            // when stored.
            const std::string value = poll.Options + "|" + poll.App;
            ForEachListedAddr(poll.Addrs, [&](const TFidoAddress& a) { coll.Node(a).ExtPoll = value; });
        }
    // The two lists are parallel: row i of ExtA holds the addresses for the command in row i of
    // ExtB. Taking the smaller count leaves out rows without a partner.
    if (cfg.ExtA && cfg.ExtB)
        for (int64_t i = 0; i < std::min(cfg.ExtA->Count(), cfg.ExtB->Count()); ++i) {
            const std::string command = TrimBlanks(cfg.ExtB->StringAt(i));
            if (command.empty()) continue;
            // A leading "&" marks an incoming file box rule: "&/in/box" gives InFileBox "/in/box",
            // and any other command goes whole into PostProc. StorePostProcRows puts the "&" back.
            const bool inbound = command.starts_with('&');
            ForEachListedAddr(cfg.ExtA->StringAt(i), [&](const TFidoAddress& a) {
                if (inbound)
                    coll.Node(a).InFileBox = command.substr(1);
                else
                    coll.Node(a).PostProc = command;
            });
        }
    if (cfg.FileBoxes)
        for (int64_t i = 0; i < cfg.FileBoxes->Count(); ++i) {
            const TFileBoxCfg& box = *cfg.FileBoxes->Rec(i);
            // One flavour character, a bar, then the directories. The store cuts at the first bar,
            // so a later bar within Dirs stays part of the directories.
            const std::string value = std::string(1, FlavourToChar(box.Flavour)) + "|" + box.Dirs;
            ForEachListedAddr(box.Addrs, [&](const TFidoAddress& a) { coll.Node(a).OutFileBox = value; });
        }
}

// Only sets flags and adds ids, and never takes one away, so the caller must hand over records
// whose references are already cleared. A node that is mentioned here but has no settings gets a
// record as well.
void GatherRefs(TNodeWizzardColl& coll, const TCfgContainer& cfg) {
    if (cfg.EncryptedNodes)
        for (int64_t i = 0; i < cfg.EncryptedNodes->Count(); ++i)
            coll.Node(cfg.EncryptedNodes->At(i)->Addr).Encrypted = true;
    if (cfg.IPData)
        ForEachRestrictAddr(*cfg.IPData->Restrict,
                            [&](const TFidoAddress& a) { coll.Node(a).InDaemonRestrict = true; });
    if (cfg.Restricts)
        for (int64_t i = 0; i < cfg.Restricts->Count(); ++i)
            if (const auto* scheme = dynamic_cast<const TRestrictionRec*>(cfg.Restricts->Element(i)))
                ForEachRestrictAddr(*scheme->Data, [&](const TFidoAddress& a) {
                    // A scheme that names the node in both its required and forbidden lines still
                    // adds its id once.
                    AddIdOnce(coll.Node(a).Restricts, scheme->Id);
                });
    if (cfg.IpAkaA) ForEachAddrLine(*cfg.IpAkaA, [&](const TFidoAddress& a) { coll.Node(a).InIpAka = true; });
    if (cfg.Stations)
        for (int64_t i = 0; i < cfg.Stations->Count(); ++i)
            if (const auto* station = dynamic_cast<const TStationRec*>(cfg.Stations->Element(i)))
                ForEachAddrLine(*station->RemoteAkas, [&](const TFidoAddress& a) {
                    AddIdOnce(coll.Node(a).Stations, station->Id);
                });
    if (cfg.Events)
        for (int64_t i = 0; i < cfg.Events->Count(); ++i) {
            const auto* event = dynamic_cast<const TEventContainer*>(cfg.Events->Element(i));
            if (!event) continue;
            // Several atoms of one event may name the same node; AddIdOnce keeps the event's id
            // single.
            for (int64_t j = 0; j < event->Atoms->Count(); ++j)
                ForEachAtomAddr(*event->Atom(j),
                                [&](const TFidoAddress& a) { AddIdOnce(coll.Node(a).Events, event->Id); });
        }
}

} // namespace

void TNodeWizzardColl::Gather(bool full) {
    Gather(Cfg(), full);
}

// The order matters in both branches: old references must be gone before GatherRefs runs, as it
// can only add.
void TNodeWizzardColl::Gather(const TCfgContainer& cfg, bool full) {
    if (full) {
        // A second full gathering must not keep what the configuration no longer holds.
        FreeAll();
        GatherSettings(*this, cfg);
    } else {
        // The records stay in the collection, so values not yet stored are not read over from the
        // configuration.
        for (int64_t i = 0; i < Count(); ++i) At(i)->ClearRefs();
    }
    GatherRefs(*this, cfg);
}
