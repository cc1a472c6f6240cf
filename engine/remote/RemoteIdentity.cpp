/*
 * Establishes who the remote is and whether its session may go on, and keeps the findings in the
 * session data. ParseRemoteAkas turns the presented text into a bounded, filtered address list
 * with a main address. CheckRemoteSession then logs the remote, tests link keys and password, and
 * takes the busy flags, which can shorten the list again. The address list, the presented password
 * and the link key must be in place before that check. Station data and event atoms are loaded on
 * first use, and log lines raised before the remote's details are shown wait until LogRemoteInfo
 * has run.
 */
#include "engine/remote/RemoteIdentity.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "config/imports/ImportedPasswords.h"
#include "config/ini/MemVorIni.h"
#include "config/nodelist/NodeLookup.h"
#include "config/records/AltRecs.h"
#include "config/records/CfgContainer.h"
#include "config/records/DaemonRecs.h"
#include "config/records/EventRecs.h"
#include "config/records/NodeRecs.h"
#include "core/ftn/FidoAddrColl.h"
#include "core/ftn/FidoNode.h"
#include "core/text/NumUtil.h"
#include "core/text/StrUtil.h"
#include "engine/events/EventProcessor.h"
#include "engine/line/MlrThr.h"
#include "engine/outbound/LockFiles.h"
#include "engine/remote/ClockSync.h"
#include "engine/remote/Traffic.h"
#include "lines/DescriptorBudget.h"
#include "protocols/RemoteText.h"

namespace {

TRemoteData& R(TMailerThread& line) {
    return line.Session().Remote;
}

// The status of the lookup is dropped: callers take an empty result as "not set", so an atom
// holding only blanks counts the same as none.
std::string AtomText(TMailerThread& line, int32_t type) {
    std::string text;
    (void)SessionEvents(line).AtomString(type, text);
    return TrimBlanks(text);
}

void CopyStrings(const TStringColl* from, std::vector<std::string>& to) {
    if (!from) return;
    for (int64_t i = 0; i < from->Count(); ++i) to.push_back(from->StringAt(i));
}

// Strings beyond the sixth are ignored, and places the source does not fill keep what they had.
void CopyStationStrings(const TStringColl* from, TStationLists& to) {
    if (!from) return;
    for (int64_t i = 0; i < from->Count() && i < static_cast<int64_t>(to.Strings.size()); ++i)
        to.Strings[static_cast<size_t>(i)] = from->StringAt(i);
}

// The station a dial-up line presents: atom 7's, else the line's own.
void LoadDialupStation(TMailerThread& line, TStationLists& lists) {
    std::string stationText = AtomText(line, AtomReplaceStationId);
    std::string altFile;
    {
        TCfgLock lock;
        const TCfgContainer& cfg = Cfg();
        // The line's own record sets the station id, and a number in the atom overrides it. Atom
        // text that is not a number leaves the line's choice standing.
        int32_t stationId = CurrentElementId;
        if (cfg.Lines)
            if (const auto* rec = dynamic_cast<const TLineRec*>(cfg.Lines->GetById(line.LineId())))
                stationId = rec->Refs.StationId;
        if (!stationText.empty()) {
            uint32_t id = DecToInt(stationText);
            if (id != InvalidDec) stationId = static_cast<int32_t>(id);
        }
        const auto* station =
            cfg.Stations ? dynamic_cast<const TStationRec*>(cfg.Stations->GetById(stationId)) : nullptr;
        // Without a station record the lists stay empty, and the external banner below is not
        // tried either.
        if (!station) return;
        CopyStationStrings(station->Data.get(), lists);
        CopyStrings(station->RemoteAkas.get(), lists.AkaMasks);
        CopyStrings(station->LocalAkas.get(), lists.AkaLists);
        lists.Banner = station->Banner;
    }
    if (!MemVorIni()->ExtBanner) return;
    {
        // The first lock's block has ended by now, so the two configuration locks are never held
        // together here.
        TAltCfgLock lock;
        if (AltCfg().Station) altFile = AltCfg().Station->FileName;
    }
    TStringColl banner;
    if (!banner.LoadFromFile(altFile)) {
        // The failure text itself becomes the banner, replacing the one from the station record.
        lists.Banner = "File " + altFile + " not found!!!";
        return;
    }
    lists.Banner.clear();
    for (int64_t i = 0; i < banner.Count(); ++i) lists.Banner += banner.StringAt(i) + "\r\n";
}

// Masks and lists are copied from two parallel collections. SelectAkaList pairs them by index, so
// their order must be kept.
void LoadIpStation(TStationLists& lists) {
    TCfgLock lock;
    const TCfgContainer& cfg = Cfg();
    if (cfg.IPData) {
        CopyStationStrings(cfg.IPData->Data.get(), lists);
        lists.Banner = cfg.IPData->Banner;
    }
    CopyStrings(cfg.IpAkaA.get(), lists.AkaMasks);
    CopyStrings(cfg.IpAkaB.get(), lists.AkaLists);
}

// LoadStationData stores a value even when nothing was configured, so the dereference holds and an
// empty configuration is not loaded again on each call.
TStationLists& Station(TMailerThread& line) {
    if (!R(line).Station) LoadStationData(line);
    return *R(line).Station;
}

// The key is returned by value because the lock ends with the call and a reference into the
// configuration would outlive it. The first link with exactly this address wins.
std::optional<std::array<uint8_t, 8>> LinkKeyOf(const TFidoAddress& addr) {
    TCfgLock lock;
    const TEncryptedNodeColl* links = Cfg().EncryptedNodes.get();
    if (!links) return std::nullopt;
    for (int64_t i = 0; i < links->Count(); ++i) {
        const auto* link = links->At(i);
        if (link->Addr == addr) return link->Key;
    }
    return std::nullopt;
}

void FillFromNodelist(TMailerThread& line) {
    TRemoteData& r = R(line);
    if (r.NodeLookedUp) return;
    // Set before the search, so an address missing from the nodelist is not looked up again in
    // this session.
    r.NodeLookedUp = true;
    const TFidoNode* node = FindNode(line.Session().RemoteMainAddr);
    if (!node) return;
    line.Log(8, "Displaying info from the nodelist");
    auto fill = [&line](TDisplayString which, const std::string& text) {
        // Only empty fields are filled: what the remote said about itself takes precedence over
        // the nodelist.
        if (line.DisplayString(which).empty()) line.SetDisplayString(which, text);
    };
    fill(TDisplayString::RemoteStation, node->Name);
    fill(TDisplayString::RemoteSysop, node->Sysop);
    fill(TDisplayString::RemoteLocation, node->Location);
    fill(TDisplayString::RemotePhone, node->Phone);
    fill(TDisplayString::RemoteFlags, node->Flags);
}

std::string QuotedList(std::string_view text) {
    if (text.size() <= MaxLoggedAkaListChars) return RemoteText(text);
    // The cut is made before escaping, so the limit counts the remote's own characters and no
    // escape sequence is split.
    return RemoteText(text.substr(0, MaxLoggedAkaListChars)) + "...";
}

void LogInvalidAkas(TMailerThread& line, std::string_view text, const TStringColl& invalid) {
    if (invalid.Count() == 0) return;
    LogAfterRemote(line, "Remote presented the following list that has invalid address(es): \"" +
                             QuotedList(text) + "\"");
    // Bounds how many log lines one remote can cause. If the limit were 10, twelve bad addresses
    // would give ten lines and one saying "2 more".
    const int64_t named = std::min(invalid.Count(), MaxLoggedInvalidAkas);
    for (int64_t i = 0; i < named; ++i)
        LogAfterRemote(line, "Invalid (unparsed) address \"" + RemoteText(invalid.StringAt(i)) +
                                 "\" - removed from AKA list");
    if (invalid.Count() > named)
        LogAfterRemote(line,
                       Format("%d more invalid addresses removed from AKA list", invalid.Count() - named));
}

// The first MaxRemoteAkas distinct addresses of the list, in the remote's order.
std::unique_ptr<TFidoAddrColl> BoundedAkas(TMailerThread& line, std::unique_ptr<TFidoAddrColl> parsed) {
    // Null means there was no usable list and is handed on as null, which ParseRemoteAkas tests
    // for.
    if (!parsed) return parsed;
    auto kept = std::make_unique<TFidoAddrColl>();
    std::optional<TFidoAddress> firstDropped;
    int64_t dropped = 0;
    for (int64_t i = 0; i < parsed->Count(); ++i) {
        const TFidoAddress addr = parsed->Addr(i);
        // Duplicates of a kept address are skipped before the limit is tested, so they neither use
        // up a place nor count as dropped.
        if (kept->HasAddr(addr)) continue;
        if (kept->Count() < MaxRemoteAkas) {
            kept->AddAddr(addr);
            continue;
        }
        if (!firstDropped) firstDropped = addr;
        ++dropped;
    }
    if (dropped > 0)
        LogAfterRemote(line, Format("Remote presented more than %d addresses - %d dropped from AKA list, "
                                    "the first of them %s",
                                    MaxRemoteAkas, dropped, FidoAddrStr(*firstDropped)));
    return kept;
}

// Each busy flag holds its descriptors for the session: the last addresses go when fewer are free
// than the flags and the reserve need.
void DropAkasBeyondDescriptors(TMailerThread& line, const std::optional<TFidoAddress>& called) {
    TFidoAddrColl& addrs = *line.Session().RemoteAddrs;
    // The called address is left out of the count because BusyLockRemoteAkas takes no flag for it.
    int64_t toLock = addrs.Count() - ((called && addrs.HasAddr(*called)) ? 1 : 0);
    const int need = BusyFlagDescriptorReserve + static_cast<int>(toLock) * TBusyFlag::Descriptors;
    // Say the reserve is 10, a flag needs 2 and five flags are wanted: need is 20. If Free gives
    // 16, spare is (16 - 10) / 2 = 3, so two addresses go. Fewer free than the reserve gives 0,
    // and then every address but the called one goes.
    const int64_t spare = std::max(0, SessionDescriptorBudget().Free(need) - BusyFlagDescriptorReserve) /
                          TBusyFlag::Descriptors;
    // Walking from the end drops the remote's later addresses first and keeps the indexes still to
    // be visited valid after FreeAt.
    for (int64_t i = addrs.Count() - 1; i >= 0 && toLock > spare; --i) {
        const TFidoAddress addr = addrs.Addr(i);
        if (called && *called == addr) continue;
        line.Logf(3, "Too few descriptors free for the busy flag of %s - removed from AKA list",
                  FidoAddrStr(addr));
        addrs.FreeAt(i);
        --toLock;
    }
    // Uses the count left after dropping, so the budget is told only of flags that will really be
    // tried.
    SessionDescriptorBudget().Started(static_cast<int>(toLock) * TBusyFlag::Descriptors);
}

} // namespace

std::string RemoteText(std::string_view text) {
    return EscapeRemoteText(text);
}

// The poll is the sole mark of the direction: the address restrictions and the "accept only" atoms
// are skipped when it is set.
bool IsCalling(TMailerThread& line) {
    return line.Session().Poll != nullptr;
}

// Empty on an answering line, so the comparisons with the called address below simply do not apply
// there.
std::optional<TFidoAddress> CalledAddress(TMailerThread& line) {
    TFidoPoll* poll = line.Session().Poll;
    if (!poll) return std::nullopt;
    return ParseFidoAddr(LineServices().Polls->PollAddress(*poll));
}

TAbstractEventProcessor& SessionEvents(TMailerThread& line) {
    TRemoteData& r = R(line);
    if (!r.Events) r.Events = std::make_shared<TMailerThreadEventProcessor>(line.LineId());
    return *r.Events;
}

// Sources are asked in order: event atoms, imported passwords, then the configuration. The first
// one with a non-empty password wins, and an empty result means none is required.
std::string GetSessionPassword(TMailerThread& line, const TFidoAddress& addr) {
    if (auto atoms = SessionEvents(line).AtomList(AtomPasswordNodes)) {
        for (int64_t i = 0; i < atoms->Count(); ++i) {
            const auto* atom = dynamic_cast<const TEvParDStr*>(atoms->At<TEventAtom>(i));
            // An atom without a password is passed over, so it cannot switch off a password set in
            // a later source.
            if (!atom || atom->S2.empty()) continue;
            auto nodes = AddrListFromStr(atom->S1);
            if (nodes && nodes->HasAddr(addr)) return atom->S2;
        }
    }
    std::string password = ImportedPasswords().GetPassword(addr);
    if (!password.empty()) return password;
    TCfgLock lock;
    return Cfg().Passwords ? Cfg().Passwords->GetPassword(addr) : std::string();
}

void ParseRemoteAkas(TMailerThread& line, std::string_view text) {
    TMailerThreadInitData& s = line.Session();
    // The old list goes first, so a text that yields no addresses cannot leave an earlier list in
    // force.
    s.RemoteAddrs.reset();
    TStringColl rest;
    std::unique_ptr<TFidoAddrColl> parsed = ParseAddrListRest(text, &rest);
    LogInvalidAkas(line, text, rest);
    s.RemoteAddrs = BoundedAkas(line, std::move(parsed));
    // The accept atoms restrict incoming sessions only. When calling, the list is taken as
    // presented, within the limit.
    if (IsCalling(line) || !s.RemoteAddrs) {
        SetRemoteMainAddress(line);
        return;
    }
    std::string required = AtomText(line, AtomAcceptNodesRequired);
    std::string forbidden = AtomText(line, AtomAcceptNodesForbidden);
    // An empty atom text lifts its restriction. With both set, the list must match the required
    // masks and must not match the forbidden ones.
    bool passes = (required.empty() || s.RemoteAddrs->MatchMaskList(required)) &&
                  (forbidden.empty() || !s.RemoteAddrs->MatchMaskList(forbidden));
    // Done before the verdict is acted on, so that a refused remote can still be named in the log.
    SetRemoteMainAddress(line);
    if (passes) return;
    LogRemoteInfo(line);
    line.Log(0, "Address restriction applied");
    // The missing list is the refusal: BusyLockRemoteAkas returns false without one. The main
    // address stays set.
    s.RemoteAddrs.reset();
}

void SetRemoteMainAddress(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    if (!s.RemoteAddrs || s.RemoteAddrs->Count() == 0) return;
    auto called = CalledAddress(line);
    // When calling, the dialled address is the main one even if the remote did not list it. When
    // answering it is the first listed, until CheckSessionPassword may choose another.
    s.RemoteMainAddr = called ? *called : s.RemoteAddrs->Addr(0);
    s.Remote.MainAddrKnown = true;
    line.SetDisplayString(TDisplayString::RemoteAddrs, s.RemoteAddrs->AddrsToStr());
}

// Keeps remarks about the remote below its details in the log: held lines are written at the end
// of LogRemoteInfo, at the same level 0.
void LogAfterRemote(TMailerThread& line, std::string_view text) {
    if (R(line).InfoLogged)
        line.Log(0, text);
    else
        R(line).DeferredLines.emplace_back(text);
}

std::string SelectAkaList(TMailerThread& line, const TFidoAddress& addr) {
    const TStationLists& st = Station(line);
    // The first matching mask decides, so the order of masks matters. A mask without a list at its
    // index is ignored, and with no match the station's own address list is used.
    for (size_t i = 0; i < st.AkaMasks.size() && i < st.AkaLists.size(); ++i)
        if (AddrMatchesMaskList(addr, st.AkaMasks[i])) return st.AkaLists[i];
    return st.Strings[1];
}

std::string SelectAkaListForRemote(TMailerThread& line) {
    const std::string own = Station(line).Strings[1];
    const TFidoAddrColl* addrs = line.Session().RemoteAddrs.get();
    std::string list = own;
    for (int64_t i = 0; addrs && i < addrs->Count(); ++i) {
        list = SelectAkaList(line, addrs->Addr(i));
        // The search ends at the first address given a list other than our usual one. If the first
        // address matches no mask and the second matches one with its own list, the second
        // decides.
        if (list != own) break;
    }
    return list;
}

bool BusyLockAka(TMailerThread& line, const TFidoAddress& addr) {
    if (LineServices().BusyFlags->TryLockNode(addr)) return true;
    (void)line.LogThreadError();
    return false;
}

bool BusyLockRemoteAkas(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    if (!s.RemoteAddrs) return false;
    auto called = CalledAddress(line);
    // The free descriptors are counted and the flags taken in one step: lines that counted at
    // the same time would each spend the same free descriptors and leave the program none.
    static std::mutex countAndTake;
    std::lock_guard guard(countAndTake);
    DropAkasBeyondDescriptors(line, called);
    for (int64_t i = s.RemoteAddrs->Count() - 1; i >= 0; --i) {
        TFidoAddress addr = s.RemoteAddrs->Addr(i);
        // The called address stays without a flag being taken here, so a list that contains it
        // cannot run empty.
        if (called && *called == addr) continue;
        if (BusyLockAka(line, addr)) continue;
        line.Logf(3, "Address %s is busy - removed from AKA list", FidoAddrStr(addr));
        s.RemoteAddrs->FreeAt(i);
    }
    // The list can also be empty because too few descriptors were free, not only because other
    // sessions hold the flags.
    if (s.RemoteAddrs->Count() > 0) return true;
    line.Log(3, "All AKAs are busy - disconnecting");
    s.RemoteAddrs.reset();
    return false;
}

void FindLinkKeyForPoll(TMailerThread& line, const TFidoAddress& called) {
    TRemoteData& r = R(line);
    // Set even when no key is found, since CheckLinkKeyAkas exempts this address. HasLinkKey alone
    // tells whether LinkKey is usable.
    r.LinkKeyAddr = called;
    if (auto key = LinkKeyOf(called)) {
        r.LinkKey = *key;
        r.HasLinkKey = true;
    }
}

// The remote's own order decides which key is used. Without a match LinkKeyAddr stays unset.
void FindLinkKeyForRemote(TMailerThread& line) {
    const TFidoAddrColl* addrs = line.Session().RemoteAddrs.get();
    for (int64_t i = 0; addrs && i < addrs->Count(); ++i) {
        if (auto key = LinkKeyOf(addrs->Addr(i))) {
            R(line).LinkKeyAddr = addrs->Addr(i);
            R(line).LinkKey = *key;
            R(line).HasLinkKey = true;
            return;
        }
    }
}

// A session uses one link key, which speaks only for the address it belongs to. If A and B both
// have keys and A's was chosen, presenting B as well refuses the session, even if the two keys are
// equal.
bool CheckLinkKeyAkas(TMailerThread& line) {
    const TFidoAddrColl* addrs = line.Session().RemoteAddrs.get();
    const auto& keyAddr = R(line).LinkKeyAddr;
    for (int64_t i = 0; addrs && i < addrs->Count(); ++i) {
        TFidoAddress addr = addrs->Addr(i);
        if (keyAddr && *keyAddr == addr) continue;
        if (!LinkKeyOf(addr)) continue;
        line.Logf(0, "Unauthorized AKA %s", FidoAddrStr(addr));
        return false;
    }
    return true;
}

bool CheckRemoteSession(TMailerThread& line, TBaseProtocol* protocol) {
    // Must come first: when calling a remote that gave no addresses, this puts the called address
    // into the list that the checks below read.
    LogRemoteInfo(line);
    TRemoteData& r = R(line);
    // A link key failure skips the password check, so neither Protected nor the remote's clock is
    // touched by it.
    r.PasswordFailed = !CheckLinkKeyAkas(line) || !CheckSessionPassword(line);
    // Runs even after a failed password because the answer depends on it: "all busy" takes
    // precedence over a bad password.
    bool locked = BusyLockRemoteAkas(line);
    if (protocol) {
        if (!locked)
            protocol->EventText = std::string(1, CheckAllAkasBusy);
        else if (r.PasswordFailed)
            protocol->EventText = BadPasswordAnswer;
        else
            protocol->EventText.clear();
    }
    return locked && !r.PasswordFailed;
}

bool CheckSessionPassword(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    TRemoteData& r = s.Remote;
    const bool calling = IsCalling(line);
    // These words are refused before any comparison, even where no password is required. They are
    // matched in upper case only.
    if (r.PresentedPassword == "BAD_PASSWORD" || r.PresentedPassword == "NO_PASSWORD") {
        if (calling)
            line.Log(3, "Remote reported password failure");
        else
            line.Logf(3, "Remote presented reserved word \"%s\"", r.PresentedPassword);
        return false;
    }
    std::optional<TFidoAddress> matched;
    for (int64_t i = 0; s.RemoteAddrs && i < s.RemoteAddrs->Count(); ++i) {
        TFidoAddress addr = s.RemoteAddrs->Addr(i);
        std::string required = GetSessionPassword(line, addr);
        // Every address with a password must accept the one presented. If A requires "X" and B
        // requires "Y", presenting "X" passes A and fails at B. Addresses without a password have
        // no say.
        if (required.empty()) continue;
        // Ends up as the last password required. Being non-empty is what later marks the session
        // as password-protected.
        r.RequiredPassword = required;
        if (UpperCase(required) == UpperCase(r.PresentedPassword)) {
            if (!matched) matched = addr;
            continue;
        }
        // The passwords themselves never reach the log.
        if (!r.PresentedPassword.empty())
            line.Logf(3, "Remote presented \"***\" when \"***\" required for %s", FidoAddrStr(addr));
        else
            line.Logf(3, "Remote presented no password when \"***\" required for %s", FidoAddrStr(addr));
        return false;
    }
    // The first address proved by a password replaces the main address chosen from the list.
    if (matched) s.RemoteMainAddr = *matched;
    r.Protected = false;
    if (r.HasLinkKey) {
        line.Logf(4, "Encrypted (%s) session", FidoAddrStr(*r.LinkKeyAddr));
        r.Protected = true;
    } else if (!r.RequiredPassword.empty()) {
        line.Log(4, r.CramUsed ? "Password-protected session (auth=CRAM-MD5)"
                               : "Password-protected session (auth=plain)");
        r.Protected = true;
    } else {
        if (!r.PresentedPassword.empty()) line.Log(3, "Remote proposes password \"***\"");
        line.Log(4, "Non-password session");
    }
    if (!calling && !r.Protected && SessionEvents(line).HasAtom(AtomAcceptOnlyPwdProt)) {
        line.Log(3, "Incoming non-password sessions are forbidden by atom \"Accept Nodes Only Pwd-Prot\"");
        return false;
    }
    // Asked only after Protected is settled, because IsRemoteListed counts a protected remote as
    // listed and remembers its answer.
    if (!calling && SessionEvents(line).HasAtom(AtomAcceptOnlyListed) && !IsRemoteListed(line)) {
        line.Log(3,
                 "Incoming sessions with unlisted nodes are forbidden by atom \"Accept Nodes Only Listed\"");
        return false;
    }
    // Reached only when no check above refused the session, so an unprotected or refused remote
    // cannot affect the clock.
    if (r.Protected) ApplyRemoteClock(line);
    return true;
}

bool IsRemoteListed(TMailerThread& line) {
    TRemoteData& r = R(line);
    if (r.Listed) return *r.Listed;
    bool listed = r.Protected;
    const TFidoAddrColl* addrs = line.Session().RemoteAddrs.get();
    // One address found in the nodelist is enough, and a protected session skips the search.
    for (int64_t i = 0; !listed && addrs && i < addrs->Count(); ++i)
        listed = FindNode(addrs->Addr(i)) != nullptr;
    r.Listed = listed;
    return listed;
}

void LoadStationData(TMailerThread& line) {
    TStationLists lists;
    if (line.IsDialup())
        LoadDialupStation(line, lists);
    else
        LoadIpStation(lists);
    R(line).Station = std::move(lists);
}

bool ParseSessionTraffic(TMailerThread& line, std::string_view text, bool hex) {
    TRemoteData& r = R(line);
    if (!ParseTrafficAnnouncement(text, hex, r.TrafficForUs, r.TrafficLine)) return false;
    // The status field is narrower than the total, so it is capped: 5000000000 shows as 4294967295
    // instead of wrapping to 705032704. TrafficForUs keeps the full number.
    line.Status().RemoteTraffic = static_cast<uint32_t>(std::min<uint64_t>(r.TrafficForUs, UINT32_MAX));
    return true;
}

void ReportUnexpectedEmsi(TMailerThread& line, TEmsiSeqKind kind) {
    const auto index = static_cast<size_t>(kind);
    // A kind beyond the table is logged with an empty name instead of reading past its end.
    const std::string_view name = index < std::size(EmsiSeqTable) ? EmsiSeqTable[index].Name : "";
    line.Logf(3, "Unexpected EMSI sequence: %s", name);
}

void LogRemoteInfo(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    TRemoteData& r = s.Remote;
    if (r.InfoLogged) return;
    // Set before anything is logged, so a repeated call returns at once and the details appear
    // once per session.
    r.InfoLogged = true;
    line.CarryInfoCommand = true;
    // A called remote that gave no address is taken to be the node we called, which becomes its
    // only address. An answering line has nothing to fall back on.
    if (!r.MainAddrKnown) {
        if (auto called = CalledAddress(line)) {
            s.RemoteMainAddr = *called;
            r.MainAddrKnown = true;
            s.RemoteAddrs = std::make_unique<TFidoAddrColl>();
            s.RemoteAddrs->AddAddr(*called);
            line.SetDisplayString(TDisplayString::RemoteAddrs, FidoAddrStr(*called));
        }
    }
    if (r.MainAddrKnown) FillFromNodelist(line);
    // Display strings are kept as they came and escaped only here. The nodelist must have filled
    // the gaps before they are read.
    auto shown = [&line](TDisplayString which) { return RemoteText(line.DisplayString(which)); };
    // With this session type, empty fields are logged too. Otherwise they are left out, and the
    // SysOp line needs both name and location.
    const bool always = s.SessionType == 2;
    std::string station = shown(TDisplayString::RemoteStation);
    std::string addrs = shown(TDisplayString::RemoteAddrs);
    if (always || !station.empty()) line.Log(8, "   Station : " + station);
    if (always || !addrs.empty()) {
        line.Log(8, "   Address : " + addrs);
        line.SetProgramTitle("S:" + addrs, true);
    }
    std::string sysop = shown(TDisplayString::RemoteSysop);
    std::string location = shown(TDisplayString::RemoteLocation);
    if (always || (!sysop.empty() && !location.empty()))
        line.Logf(9, "     SysOp : %s from %s", sysop, location);
    std::string phone = shown(TDisplayString::RemotePhone);
    if (always || !phone.empty()) line.Log(9, "    Number : " + phone);
    std::string flags = shown(TDisplayString::RemoteFlags);
    if (always || !flags.empty()) line.Logf(9, "     Flags : %s", flags);
    std::string mailer = shown(TDisplayString::RemoteMailer);
    if (always || !mailer.empty()) line.Log(9, "    Mailer : " + mailer);
    for (const std::string& addon : r.AddonLines) line.Log(9, RemoteText(addon));
    r.AddonLines.clear();
    if (!r.RemoteTimeText.empty()) line.Logf(8, "      Time : %s", RemoteText(r.RemoteTimeText));
    if (!r.TrafficLine.empty()) line.Log(4, r.TrafficLine);
    r.TrafficLine.clear();
    // Written directly and last, so the held remarks follow the details they refer to. Clearing
    // the list afterwards leaves nothing to be logged twice.
    for (const std::string& deferred : r.DeferredLines) line.Log(0, deferred);
    r.DeferredLines.clear();
}
