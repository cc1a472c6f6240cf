#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "config/records/CfgContainer.h"
#include "config/wizard/NodeWizard.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"

namespace {

using TNodeField = std::string TNodeWizzardRec::*;

// The records a store may change entries for: the whole collection, or one record, and that
// one only for its own address.
class TStoreTargets {
public:
    TStoreTargets(TNodeWizzardColl& coll, TNodeWizzardRec* one) : coll_(coll), one_(one) {}

    TNodeWizzardRec* NodeOf(const TFidoAddress& addr) const {
        if (one_) return addr == one_->Addr ? one_ : nullptr;
        return coll_.Find(addr);
    }

    template <typename F> void ForEach(F&& f) const {
        if (one_) {
            f(*one_);
            return;
        }
        for (int64_t i = 0; i < coll_.Count(); ++i) f(*coll_.At(i));
    }

    void ClearSeen() const {
        ForEach([](TNodeWizzardRec& node) { node.Seen = false; });
    }

    // The end of every list: each node that no entry held and that has a value gets an entry of
    // its own; then the marks are cleared for the next list.
    template <typename F> void AddUnseen(TNodeField field, F&& add) const {
        ForEach([&](TNodeWizzardRec& node) {
            if (!node.Seen && !(node.*field).empty()) add(node);
            node.Seen = false;
        });
    }

private:
    TNodeWizzardColl& coll_;
    TNodeWizzardRec* one_;
};

template <typename T> T& Slot(std::unique_ptr<T>& slot) {
    if (!slot) slot = std::make_unique<T>();
    return *slot;
}

std::string JoinBlank(const std::vector<std::string>& tokens) {
    std::string text;
    for (const std::string& t : tokens) text += (text.empty() ? "" : " ") + t;
    return text;
}

// A "first|second" value cut at the first "|"; both parts trimmed and non-empty, else nothing.
std::optional<std::pair<std::string, std::string>> SplitValue(const std::string& value) {
    const size_t bar = value.find('|');
    if (bar == std::string::npos) return std::nullopt;
    std::string first = TrimBlanks(std::string_view(value).substr(0, bar));
    std::string second = TrimBlanks(std::string_view(value).substr(bar + 1));
    if (first.empty() || second.empty()) return std::nullopt;
    return std::pair{std::move(first), std::move(second)};
}

// The places where a password record names an address that an earlier record (or an earlier
// place of the same one) names already. Sessions use the first record of an address, so a later
// one is not the node's value.
class TLaterPasswords {
public:
    explicit TLaterPasswords(const TPasswordColl& list) {
        for (int64_t i = 0; i < list.Count(); ++i) {
            const TPasswordRec& rec = *list.Rec(i);
            for (int64_t j = 0; j < rec.List->Count(); ++j)
                if (!first_.emplace(rec.List->Addr(j), rec.Password).second) {
                    later_.emplace(i, j);
                    withLater_.insert(rec.List->Addr(j));
                }
        }
    }

    bool IsLater(int64_t rec, int64_t addr) const { return later_.contains({rec, addr}); }
    bool HasLater(const TFidoAddress& addr) const { return withLater_.contains(addr); }
    // The password sessions use for the address.
    const std::string& First(const TFidoAddress& addr) const { return first_.at(addr); }

private:
    std::map<TFidoAddress, std::string, TFidoAddrLess> first_;
    std::set<std::pair<int64_t, int64_t>> later_;
    std::set<TFidoAddress, TFidoAddrLess> withLater_;
};

// Records that hold a TFidoAddrColl and one value for all of its addresses. An address whose node
// wants another value leaves a shared record; the last address of a record takes the value in
// place (or the record goes when the value is empty). With later given, a later place of an
// address is left as it stands (so a store without edits changes nothing) unless the node's
// value is being removed: it then goes too, or it would take the removed one's place.
template <typename Rec, typename NewRec>
void StoreAddrListRecs(TColl& list, const TStoreTargets& targets, TNodeField field, std::string Rec::*value,
                       NewRec&& newRec, const TLaterPasswords* later = nullptr) {
    for (int64_t i = list.Count() - 1; i >= 0; --i) {
        Rec& rec = *list.At<Rec>(i);
        TFidoAddrColl& addrs = *rec.List;
        // Nodes split out of this record whose own record must come before their later places.
        std::vector<const TNodeWizzardRec*> before;
        bool freed = false;
        for (int64_t j = addrs.Count() - 1; j >= 0 && !freed; --j) {
            TNodeWizzardRec* node = targets.NodeOf(addrs.Addr(j));
            if (!node) continue;
            const std::string& wanted = node->*field;
            const bool isLater = later && later->IsLater(i, j);
            if (isLater && (!wanted.empty() || later->First(node->Addr).empty())) continue;
            if (!isLater && wanted == rec.*value) {
                node->Seen = true;
            } else if (addrs.Count() > 1) {
                addrs.FreeAt(j);
                if (!isLater && later && later->HasLater(node->Addr) && !wanted.empty()) {
                    node->Seen = true;
                    before.push_back(node);
                }
            } else {
                node->Seen = true;
                if (wanted.empty()) {
                    list.FreeAt(i);
                    freed = true;
                    continue;
                }
                rec.*value = wanted;
            }
        }
        for (const TNodeWizzardRec* node : before)
            if (auto own = newRec(node->Addr, node->*field)) list.InsertAt(i, std::move(own));
    }
    targets.AddUnseen(field, [&](const TNodeWizzardRec& node) { list.Add(newRec(node.Addr, node.*field)); });
}

// Records whose addresses are a text. A text of one address takes the node's value in place
// (apply false: the value cannot stand and the record goes); from a longer list the addresses of
// nodes that want another value are taken out.
template <typename Rec, typename Holds, typename Apply, typename NewRec>
void StoreAddrTextRecs(TColl& list, const TStoreTargets& targets, TNodeField field, Holds&& holds,
                       Apply&& apply, NewRec&& newRec) {
    for (int64_t i = list.Count() - 1; i >= 0; --i) {
        Rec& rec = *list.At<Rec>(i);
        if (const auto single = ParseFidoAddr(TrimBlanks(rec.Addrs))) {
            TNodeWizzardRec* node = targets.NodeOf(*single);
            if (!node) continue;
            node->Seen = true;
            if (!holds(rec, node->*field) && !apply(rec, node->*field)) list.FreeAt(i);
            continue;
        }
        std::vector<std::string> kept;
        bool dropped = false;
        std::string rest = rec.Addrs;
        while (!TrimBlanks(rest).empty()) {
            std::string token = CutToken(rest, ' ');
            if (token.empty()) continue;
            const auto addr = ParseFidoAddr(token);
            TNodeWizzardRec* node = addr ? targets.NodeOf(*addr) : nullptr;
            if (node && !holds(rec, node->*field)) {
                dropped = true;
                continue;
            }
            if (node) node->Seen = true;
            kept.push_back(std::move(token));
        }
        if (!dropped) continue;
        if (kept.empty())
            list.FreeAt(i);
        else
            rec.Addrs = JoinBlank(kept);
    }
    targets.AddUnseen(field, [&](const TNodeWizzardRec& node) {
        if (auto rec = newRec(node.Addr, node.*field)) list.Add(std::move(rec));
    });
}

void StorePasswords(TPasswordColl& list, const TStoreTargets& targets) {
    const TLaterPasswords later(list);
    StoreAddrListRecs(
        list, targets, &TNodeWizzardRec::Password, &TPasswordRec::Password,
        [](const TFidoAddress& addr, const std::string& password) {
            auto rec = std::make_unique<TPasswordRec>();
            rec->List->AddAddr(addr);
            rec->Password = password;
            return rec;
        },
        &later);
}

void StorePerPolls(TPerPollColl& list, const TStoreTargets& targets) {
    StoreAddrListRecs(list, targets, &TNodeWizzardRec::PerPoll, &TPerPollRec::Cron,
                      [](const TFidoAddress& addr, const std::string& cron) {
                          auto rec = std::make_unique<TPerPollRec>();
                          rec->List->AddAddr(addr);
                          rec->Cron = cron;
                          return rec;
                      });
}

bool SetExtPoll(TExtPoll& poll, const std::string& value) {
    const auto parts = SplitValue(value);
    if (!parts) return false;
    poll.Options = parts->first;
    poll.App = parts->second;
    return true;
}

void StoreExtPolls(TExtPollColl& list, const TStoreTargets& targets) {
    StoreAddrTextRecs<TExtPoll>(
        list, targets, &TNodeWizzardRec::ExtPoll,
        [](const TExtPoll& poll, const std::string& value) { return poll.Options + "|" + poll.App == value; },
        SetExtPoll,
        [](const TFidoAddress& addr, const std::string& value) {
            auto poll = std::make_unique<TExtPoll>();
            poll->Addrs = FidoAddrStr(addr);
            if (!SetExtPoll(*poll, value)) poll.reset();
            return poll;
        });
}

bool SetFileBox(TFileBoxCfg& box, const std::string& value) {
    const auto parts = SplitValue(value);
    if (!parts) return false;
    box.Flavour = static_cast<uint8_t>(FlavourFromChar(parts->first[0]));
    box.Dirs = parts->second;
    return true;
}

void StoreOutFileBoxes(TFileBoxCfgColl& list, const TStoreTargets& targets) {
    StoreAddrTextRecs<TFileBoxCfg>(
        list, targets, &TNodeWizzardRec::OutFileBox,
        [](const TFileBoxCfg& box, const std::string& value) {
            return std::string(1, FlavourToChar(box.Flavour)) + "|" + box.Dirs == value;
        },
        SetFileBox,
        [](const TFidoAddress& addr, const std::string& value) {
            auto box = std::make_unique<TFileBoxCfg>();
            box->Addrs = FidoAddrStr(addr);
            if (!SetFileBox(*box, value)) box.reset();
            return box;
        });
}

void InsertRow(TStringColl& masks, TStringColl& commands, int64_t at, const std::string& mask,
               const std::string& command) {
    masks.InsertAt(at, std::make_unique<TStringItem>(mask));
    commands.InsertAt(at, std::make_unique<TStringItem>(command));
}

// The rows of one kind: post-processor commands, or with inbound the "&" rules that name
// incoming file boxes. A node that wants another value leaves the row's masks and gets a row of
// its own in the place of the one it left, since the first matching rule wins.
void StorePostProcRows(TStringColl& masks, TStringColl& commands, const TStoreTargets& targets,
                       bool inbound) {
    const TNodeField field = inbound ? &TNodeWizzardRec::InFileBox : &TNodeWizzardRec::PostProc;
    const auto commandOf = [inbound](const std::string& value) { return inbound ? "&" + value : value; };
    for (int64_t i = std::min(masks.Count(), commands.Count()) - 1; i >= 0; --i) {
        const std::string command = TrimBlanks(commands.StringAt(i));
        if (command.empty() || command.starts_with('&') != inbound) continue;
        const std::string held = inbound ? command.substr(1) : command;
        std::vector<std::string> kept;
        std::vector<TNodeWizzardRec*> moved;
        std::string rest = masks.StringAt(i);
        while (!TrimBlanks(rest).empty()) {
            std::string token = CutToken(rest, ' ');
            if (token.empty()) continue;
            const auto addr = ParseFidoAddr(token);
            TNodeWizzardRec* node = addr ? targets.NodeOf(*addr) : nullptr;
            if (node && node->*field != held) {
                moved.push_back(node);
                continue;
            }
            if (node) node->Seen = true;
            kept.push_back(std::move(token));
        }
        if (moved.empty()) continue;
        if (kept.empty()) {
            masks.FreeAt(i);
            commands.FreeAt(i);
        } else {
            masks.SetStringAt(i, JoinBlank(kept));
        }
        int64_t at = i;
        for (TNodeWizzardRec* node : moved) {
            if (node->Seen || (node->*field).empty()) continue;
            InsertRow(masks, commands, at++, FidoAddrStr(node->Addr), commandOf(node->*field));
            node->Seen = true;
        }
    }
    targets.AddUnseen(field, [&](const TNodeWizzardRec& node) {
        InsertRow(masks, commands, std::min(masks.Count(), commands.Count()), FidoAddrStr(node.Addr),
                  commandOf(node.*field));
    });
}

void StoreOverrides(TAbsNodeOvrColl& list, const TStoreTargets& targets, TNodeField field) {
    for (int64_t i = list.Count() - 1; i >= 0; --i) {
        TNodeOvr& ovr = *list.Rec(i);
        TNodeWizzardRec* node = targets.NodeOf(ovr.Addr);
        if (!node) continue;
        node->Seen = true;
        if ((node->*field).empty())
            list.FreeAt(i);
        else
            ovr.Ovr = node->*field;
    }
    targets.AddUnseen(field, [&](const TNodeWizzardRec& node) {
        auto ovr = std::make_unique<TNodeOvr>();
        ovr->Addr = node.Addr;
        ovr->Ovr = node.*field;
        list.Add(std::move(ovr));
    });
}

// Links are only taken away here; they are made by their own dialog.
void StoreEncryptedLinks(TEncryptedNodeColl& list, const TStoreTargets& targets) {
    for (int64_t i = list.Count() - 1; i >= 0; --i) {
        const TNodeWizzardRec* node = targets.NodeOf(list.At(i)->Addr);
        if (node && !node->Encrypted) list.FreeAt(i);
    }
}

} // namespace

void StoreNodeWizzard(TNodeWizzardColl& coll, TNodeWizzardRec* oneRec) {
    TCfgLock lock;
    TCfgContainer& cfg = Cfg();
    const TStoreTargets targets(coll, oneRec);
    targets.ClearSeen();
    StorePasswords(Slot(cfg.Passwords), targets);
    StoreExtPolls(Slot(cfg.ExtPolls), targets);
    StorePerPolls(Slot(cfg.PerPolls), targets);
    StoreOutFileBoxes(Slot(cfg.FileBoxes), targets);
    StorePostProcRows(Slot(cfg.ExtA), Slot(cfg.ExtB), targets, false);
    StorePostProcRows(Slot(cfg.ExtA), Slot(cfg.ExtB), targets, true);
    StoreOverrides(Slot(cfg.DialupNodeOvrs), targets, &TNodeWizzardRec::DialupOvr);
    StoreOverrides(Slot(cfg.IPNodeOvrs), targets, &TNodeWizzardRec::IpOvr);
    StoreEncryptedLinks(Slot(cfg.EncryptedNodes), targets);
}
