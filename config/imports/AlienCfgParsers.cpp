// The statements of the BinkD, Bink/+, T-Mail and Xenia configurations that carry per-node data.

#include "config/imports/AlienCfg.h"

#define KELVO_ALIEN_CFG_INTERNAL
#include "config/imports/AlienCfgReader.h"

#include "config/imports/ImportLog.h"
#include "config/nodelist/NodeOverrides.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"

namespace {

// Just the word is folded to upper case, so the keyword must be passed in upper case.
bool Is(const std::string& word, std::string_view keyword) {
    return UpperCase(word) == keyword;
}

// Binkd node options that take the next word as their value.
bool OptionTakesValue(const std::string& word) {
    return Is(word, "-BW") || Is(word, "-PIPE");
}

// The index of the word after the node option at i and its value (next: the word after the
// option itself).
size_t SkipBinkdOptions(const TCfgWords& words, size_t i, size_t next) {
    // An option that lacks its value at the end of the line counts as a single word.
    if (!OptionTakesValue(words[i]) || next >= words.size()) return next;
    // A quoted command may span several words.
    if (words[next].starts_with('"'))
        while (next < words.size() && !(words[next].size() > 1 && words[next].ends_with('"'))) ++next;
    // For -pipe "ssh a b" the loop stops at the word b", and the step here goes past it. A lone
    // quote mark does not close the text. Without a closing quote the result is one more than
    // words.size(), so the caller must compare with < or >=, not with equality.
    return next + 1;
}

// A binkd host as an IP item: a dotted address as it stands, a name quoted with its port after
// the quotes; empty when it is neither.
std::string BinkdHost(const std::string& host) {
    // A text without a dot is tried as a host name below, even if IsIpAddress accepts it.
    if (IsIpAddress(host) && host.find('.') != std::string::npos) return host;
    // The quotes go round the name alone: example.org:24555 becomes "example.org":24555.
    // IsHostName then judges the finished form, the one that is stored.
    const size_t colon = host.find(':');
    std::string quoted = "\"" + host.substr(0, colon) + "\"";
    if (colon != std::string::npos) quoted += host.substr(colon);
    return IsHostName(quoted) ? quoted : std::string();
}

// Why a binkd host has no IP item: the host texts of an override hold neither of these.
std::string BinkdHostProblem(const std::string& host) {
    if (host == "*") return "its host \"*\" (a look-up of the node's address) cannot be stored";
    if (host.starts_with('['))
        return Format("its host %s is an IPv6 address, which a TCP/IP override cannot hold", host);
    if (host.find('_') != std::string::npos)
        return Format("its host %s holds \"_\", the port separator of a TCP/IP override", host);
    return Format("its host %s is no host name", host);
}

// A phone of a Bink/+ statement: a dash put in when it has none; empty when it is no phone.
std::string BinkPlusPhone(const std::string& arg) {
    if (arg.empty()) return {};
    std::string phone = arg.find('-') == std::string::npos ? InsertMiddleDash(arg) : arg;
    return ClassifyNodeItem(phone, false, false) == TNodeItemKind::Phone ? phone : std::string();
}

// Asks for a "." or "*" besides IsIpAddress, so that a text with neither goes on to be judged as a
// phone or a host. InsertIDovr turns the "*" form into dots.
bool IsDottedIp(const std::string& item) {
    return item.find_first_of(".*") != std::string::npos && IsIpAddress(item);
}

} // namespace

void TAlienCfgReader::BinkD(const TCfgWords& words, const std::string& fileName) {
    if (words.size() >= 2 && Is(words[0], "ADDRESS")) {
        SetDefaultAddr(words[1]);
        return;
    }
    if (words.size() == 2 && Is(words[0], "INCLUDE")) {
        ReadNamed(words[1], fileName, TImportKind::BinkD);
        return;
    }
    if (!Is(words[0], "NODE")) return;
    if (words.size() < 3) {
        Skip("a node line without a host: left out");
        return;
    }
    // Unlike the Bink/+ and T-Mail statements, a node line gets no help from the default address:
    // a partial address is refused.
    const std::optional<TFidoAddress> addr = ParseFidoAddr(words[1]);
    if (!addr) {
        Skip(Format("%s is no full FTN address: node line left out", words[1]));
        return;
    }
    BinkdNode(*addr, words);
}

// Walks the line with one index: options, host list, passwords, then whatever is left. A line
// "node 2:5020/1 -md example.org;* secret" gives one record with the TCP/IP way
// "example.org",CM,BND and the CRAM flag, the password secret, and a note that "*" was left out.
// What has no place in a record is logged rather than dropped silently.
void TAlienCfgReader::BinkdNode(const TFidoAddress& addr, const TCfgWords& words) {
    const std::string node = FidoAddrStr(addr);
    bool cram = false;
    std::string unkept;
    size_t i = 2;
    while (i < words.size() && words[i].size() > 1 && words[i][0] == '-') {
        const size_t next = SkipBinkdOptions(words, i, i + 1);
        // Only -md has a counterpart in the record. The others are collected for a single note,
        // which names the option words but not their values.
        if (Is(words[i], "-MD"))
            cram = true;
        else
            unkept += (unkept.empty() ? "" : " ") + words[i];
        i = next;
    }
    if (!unkept.empty())
        Skip(Format("node %s: binkd's %s (no setting of this system): left out", node, unkept));
    // This also catches the index beyond the end that an unclosed quote leaves behind.
    if (i >= words.size()) {
        Skip(Format("node %s has no host: line left out", node));
        return;
    }
    const std::string& hosts = words[i++];
    std::string password;
    if (i < words.size()) {
        // binkd's "in,pkt,out": this system's one password is the one the node must present.
        std::string_view triple = words[i++];
        // CutToken takes the text up to the comma and leaves the rest in triple, so the order of
        // these calls is the order of the fields. A plain "secret" leaves pkt and out empty and
        // causes no note.
        password = std::string(CutToken(triple, ','));
        const std::string pkt(CutToken(triple, ','));
        const std::string out(triple);
        // Cleared before the comparisons, so that "-,a,a" reports both other passwords as left out
        // instead of comparing them with "-".
        if (password == "-") password.clear();
        if (!pkt.empty() && pkt != "-" && pkt != password)
            Skip(Format("node %s: its packet password (one of its own) left out", node));
        if (!out.empty() && out != "-" && out != password)
            Skip(Format("node %s: its outgoing password (one of its own) left out: the node's password is "
                        "sent",
                        node));
    }
    for (; i < words.size(); ++i)
        if (words[i] != "-") {
            // One note covers the rest of the line: the count runs from the first word that is not
            // "-" to the end, so in "- box -" it is 2.
            Skip(Format("node %s: its flavour and file boxes (%d word(s)) left out", node,
                        static_cast<int64_t>(words.size() - i)));
            break;
        }
    // Each host of the list is one way to call the node; the CRAM flag on each says that its password
    // never goes in clear.
    const std::string flags = cram ? std::string(",CM,BND,") + std::string(CramRequiredFlag) : ",CM,BND";
    std::string ways;
    if (hosts != "-") {
        std::string_view list = hosts;
        while (!list.empty()) {
            const std::string host(CutToken(list, ';'));
            // Doubled or leading separators give empty entries, which are passed over without a
            // note.
            if (host.empty()) continue;
            // "*" asks binkd to find the host by the node's address in the DNS.
            const std::string ip = host == "*" ? std::string() : BinkdHost(host);
            if (ip.empty()) {
                Skip(Format("node %s: %s: left out", node, BinkdHostProblem(host)));
                continue;
            }
            // Ways are separated by a blank and each carries its own flags: hosts
            // a.example;b.example give "a.example",CM,BND "b.example",CM,BND.
            ways += (ways.empty() ? "" : " ") + ip + flags;
        }
    }
    // Without a way of its own the node's own address carries the demand; it is reached as the
    // nodelist says.
    if (ways.empty() && cram) ways = node + "," + std::string(CramRequiredFlag);
    // With -md the ways are filled by now, so this ends just lines without it. A password alone is
    // enough to keep the record.
    if (ways.empty() && password.empty()) {
        Skip(Format("node %s: no host to call it and no password: line left out", node));
        return;
    }
    Add(addr, {}, ways, password);
}

void TAlienCfgReader::BinkPlus(const TCfgWords& words, const std::string& fileName) {
    // The override and hidden branches pass the words on without a count of their own, so a bare
    // keyword has to stop here.
    if (words.size() < 2) return;
    if (Is(words[0], "ADDRESS")) {
        if (words.size() == 2) SetDefaultAddr(words[1]);
    } else if (Is(words[0], "INCLUDE")) {
        if (words.size() == 2) ReadNamed(words[1], fileName, TImportKind::BinkPlus);
    } else if (Is(words[0], "OVERRIDE")) {
        BinkPlusOverride(words, false);
    } else if (Is(words[0], "HIDDEN")) {
        BinkPlusOverride(words, true);
    }
}

// Reads address, phone, password, an unused field and flags from an override line, but address,
// phone and flags from a hidden one. A missing argument and "-" both become empty, and words past
// the last argument are ignored. "Override 2:5020/1 - secret" thus has no phone and no flags and
// yields a record with just the password.
void TAlienCfgReader::BinkPlusOverride(const TCfgWords& words, bool hidden) {
    const size_t maxArgs = hidden ? 3 : 5;
    std::vector<std::string> args(maxArgs);
    for (size_t n = 0; n < maxArgs && n + 1 < words.size(); ++n)
        args[n] = words[n + 1] == "-" ? "" : words[n + 1];
    const std::optional<TFidoAddress> addr = ParseImportAddress(args[0], def_);
    if (!addr) {
        Skip(Format("%s is no address: line left out", args[0]));
        return;
    }
    const std::string phone = BinkPlusPhone(args[1]);
    const std::string password = hidden ? std::string() : args[2];
    // The flags are the last argument in both layouts: index 4 for an override, 2 for a hidden
    // line.
    std::string flags = args[maxArgs - 1];
    // Just the flags are given up; the phone and password of the line still count.
    if (flags.find_first_of("-+") != std::string::npos) {
        Skip(Format("node %s: flags %s hold \"-\" or \"+\": left out", FidoAddrStr(*addr), flags));
        flags.clear();
    }
    if (phone.empty() && !args[1].empty())
        Skip(Format("node %s: %s is no phone number: left out", FidoAddrStr(*addr), args[1]));
    // A hidden line has no password field, so without a usable phone it always ends here. Flags
    // alone do not keep a line either.
    if (phone.empty() && password.empty()) {
        Skip(Format("node %s has neither a phone nor a password: line left out", FidoAddrStr(*addr)));
        return;
    }
    std::string ovr = phone;
    // Flags need an item in front of them. With a password but no phone the node's own address
    // serves: "2:5020/1,CM".
    if (ovr.empty() && !flags.empty()) ovr = FidoAddrStr(*addr);
    if (!flags.empty()) ovr += "," + flags;
    if (hidden) {
        // A hidden line adds a way: the nodelist's own stays unless an override replaced it.
        bool overridden = false;
        // Records that hold just a password do not count as an override.
        for (const TImportRec& rec : recs_)
            if (rec.Addr == *addr && !(rec.DialupOvr.empty() && rec.IpOvr.empty())) overridden = true;
        // The plain address stands for the nodelist's way and goes in before the hidden phone. It
        // is itself an override record, so a second hidden line for the node finds it and adds no
        // further copy.
        if (!overridden) Add(*addr, FidoAddrStr(*addr), {}, {});
    }
    Add(*addr, ovr, {}, password);
}

void TAlienCfgReader::TMail(const TCfgWords& words, const std::string& fileName) {
    if (words.size() != 2) return;
    if (Is(words[0], "ADDRESS")) {
        SetDefaultAddr(words[1]);
    } else if (Is(words[0], "INCLUDE")) {
        ReadNamed(words[1], fileName, TImportKind::TMail);
    } else if (Is(words[0], "SUBSTLIST")) {
        ReadNamed(words[1], fileName, TImportKind::TMailSubst);
        // TMailSubst stores a node when the next one begins, so the last node of the list is still
        // open when the file ends and would be lost without this call.
        FlushSubst();
    } else if (Is(words[0], "SECURITY")) {
        ReadNamed(words[1], fileName, TImportKind::TMailSecurity);
    }
}

void TAlienCfgReader::TMailSecurity(const TCfgWords& words) {
    const std::optional<TFidoAddress> addr = ParseImportAddress(words[0], def_);
    if (!addr) {
        Skip(Format("%s is no address: line left out", words[0]));
        return;
    }
    if (words.size() < 2) {
        Skip(Format("node %s has no password: line left out", FidoAddrStr(*addr)));
        return;
    }
    // The password ends at the first comma; what follows on the line is not used.
    std::string_view password = words[1];
    Add(*addr, {}, {}, std::string(CutToken(password, ',')));
}

// Gathers one node over several lines: a line with an address opens the node, and each "#" line
// after it adds another way to the same node. Nothing reaches the record list until FlushSubst
// runs.
void TAlienCfgReader::TMailSubst(const TCfgWords& words) {
    if (words[0] == "#") {
        if (!substOpen_) {
            Skip("a \"#\" line before the first node: left out");
            return;
        }
    } else {
        const std::optional<TFidoAddress> addr = ParseImportAddress(words[0], def_);
        if (!addr) {
            Skip(Format("%s is no address: line left out", words[0]));
            return;
        }
        // The previous node has to be stored before subst_ takes the new address.
        FlushSubst();
        substOpen_ = true;
        subst_.Addr = *addr;
    }
    // Phone, time and flags belong to this line's way, whereas the password belongs to the node,
    // where a later line's value replaces an earlier one.
    TSubstLine& line = subst_.Lines.emplace_back();
    // Words are taken in pairs of keyword and value. An unknown keyword is skipped together with
    // its value, and a keyword at the end without a value is ignored.
    for (size_t i = 1; i + 1 < words.size(); i += 2) {
        const std::string& value = words[i + 1];
        if (Is(words[i], "PASSWORD"))
            subst_.Password = value;
        else if (Is(words[i], "PHONE") || Is(words[i], "HIDDEN") || Is(words[i], "HIDDEN_ADDRESS"))
            line.Phone = value;
        else if (Is(words[i], "TIME"))
            line.Time = value;
        else if (Is(words[i], "FLAGS"))
            line.Flags = value;
    }
}

// Turns the open node into records: one for each line that gives a way, then one for the password.
// Does nothing when no node is open, so it may be called at any node boundary.
void TAlienCfgReader::FlushSubst() {
    if (!substOpen_) return;
    for (const TSubstLine& line : subst_.Lines) {
        std::string text = line.Phone;
        auto append = [&text](const std::string& part) {
            if (part.empty()) return;
            if (!text.empty()) text += ",";
            text += part;
        };
        // append leaves out empty parts, so the text gets no stray commas.
        append(line.Flags);
        if (!line.Time.empty()) append(TimeRangesToTFlags(line.Time, true));
        // A line that held just a password, or nothing known, gives no way.
        if (text.empty()) continue;
        // Flags or a time without a phone apply to the node's own address: flags CM for 2:5020/1
        // become "2:5020/1,CM". Without it InsertIDovr would take the first flag for the item.
        if (line.Phone.empty()) text = FidoAddrStr(subst_.Addr) + "," + text;
        InsertIDovr(recs_, subst_.Addr, text, def_);
    }
    if (!subst_.Password.empty()) Add(subst_.Addr, {}, {}, subst_.Password);
    // Clears the lines and password too, so that they cannot leak into the next node.
    subst_ = {};
    substOpen_ = false;
}

void TAlienCfgReader::Xenia(const TCfgWords& words, const std::string& fileName) {
    if (words.size() == 2 && Is(words[0], "INCLUDE")) {
        ReadNamed(words[1], fileName, TImportKind::Xenia);
    } else if (Is(words[0], "PASSWORD")) {
        if (words.size() < 3) {
            Skip("a password line without an address: left out");
            return;
        }
        // One password may serve several addresses. The first word that is no address ends the
        // list, but the records before it stay: "password secret 2:5020/1 oops 2:5020/2" stores
        // the first node and notes one word after "oops".
        for (size_t i = 2; i < words.size(); ++i) {
            const std::optional<TFidoAddress> addr = ParseFidoAddr(words[i]);
            if (!addr) {
                Skip(Format("%s is no full FTN address: it and the %d word(s) after it left out", words[i],
                            static_cast<int64_t>(words.size() - i - 1)));
                break;
            }
            Add(*addr, {}, {}, words[1]);
        }
    } else if (Is(words[0], "PHONE")) {
        // The count is tested first, so words[1] is not read on a short line. Both failures leave
        // addr empty, and the message below tells them apart by the count again.
        const std::optional<TFidoAddress> addr =
            words.size() >= 3 ? ParseFidoAddr(words[1]) : std::optional<TFidoAddress>();
        if (!addr) {
            Skip(words.size() < 3 ? std::string("a phone line without a phone: left out")
                                  : Format("%s is no full FTN address: line left out", words[1]));
            return;
        }
        // Each word after the address is a way of its own and gets its own record.
        for (size_t i = 2; i < words.size(); ++i) InsertIDovr(recs_, *addr, words[i], def_);
    }
}

// Splits the text at its first comma into item and flags, then tries the item as an address, as a
// dotted IP address and by its line kind. The first test that fits decides the side, so their
// order matters. An empty item is logged and adds no record.
void InsertIDovr(TImportRecs& recs, const TFidoAddress& addr, const std::string& text,
                 const TImportDefaultAddr& def) {
    const size_t comma = text.find(',');
    const std::string item = text.substr(0, comma);
    const std::string rest = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    if (item.empty()) {
        LogImportNote(Format("Import: the way %s of node %s has no phone, host or address: left out", text,
                             FidoAddrStr(addr)));
        return;
    }
    TImportRec rec;
    rec.Addr = addr;
    if (const std::optional<TFidoAddress> entry = ParseImportAddress(item, def)) {
        // The entry's full address: a partial one would not read as an override.
        const std::string full = FidoAddrStr(*entry) + (comma == std::string::npos ? "" : "," + rest);
        // A bare address serves both sides. With flags it goes to one side: TCP/IP if an IP flag
        // is among them, else dial-up.
        if (rest.empty())
            rec.DialupOvr = rec.IpOvr = full;
        else if (HasIpFlag(rest))
            rec.IpOvr = full;
        else
            rec.DialupOvr = full;
    } else if (IsDottedIp(item)) {
        rec.IpOvr = text;
        // Turns 10*0*0*1 into 10.0.0.1. The loop runs over the whole text, so a "*" among the
        // flags changes as well.
        for (char& c : rec.IpOvr)
            if (c == '*') c = '.';
    } else {
        switch (NodeItemLineKind(item, rest)) {
        case 2:
            rec.DialupOvr = text;
            break;
        case 3:
            // A host with its IP flags is a TCP/IP way as it stands.
            rec.IpOvr = text;
            break;
        default:
            // The item is a phone even though the line kind did not settle it, so it stays on the
            // dial-up side with its flags as given.
            if (ClassifyNodeItem(item, false, false) == TNodeItemKind::Phone) {
                rec.DialupOvr = text;
                break;
            }
            // What is left is taken as a host name and quoted for the TCP/IP side. Without an IP
            // flag or a dot anywhere in the text it could as well be a dial-up item, so it is
            // stored there too: "example.org" fills just IpOvr, while "somehost" fills both.
            if (!HasIpFlag(rest) && text.find('.') == std::string::npos) rec.DialupOvr = text;
            rec.IpOvr = (IsQuoted(item) ? item : "\"" + item + "\"") + (rest.empty() ? "" : "," + rest);
        }
    }
    recs.push_back(std::move(rec));
}
