/*
 * Answers the questions that a session protocol asks while it runs: addresses, passwords, link
 * keys, file requests and the remote's information lines. The protocol raises an event through
 * LogFile, AnswerProtocolEvent handles it and mostly writes the answer back into the protocol's
 * EventText, where the question stood. Events it does not know are logged instead. What the remote
 * tells is gathered in the session's remote data, so later answers rest on earlier events: the
 * password check by CRAM, for one, needs the remote's addresses first.
 */
#include "engine/remote/ProtocolAnswers.h"

#include "config/nodelist/NodeOverrides.h"
#include "core/crypto/HmacMd5.h"
#include "core/ftn/FidoAddrColl.h"
#include "core/text/Format.h"
#include "core/text/StrUtil.h"
#include "engine/line/MlrThr.h"
#include "engine/outbound/Outbound.h"
#include "engine/remote/ClockSync.h"
#include "engine/remote/RemoteIdentity.h"

namespace {

constexpr std::string_view CramPrefix = "CRAM-MD5-";
// Bit 11: the node's file-request files.
constexpr uint16_t RequestFileCodes = 2048;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string HexBytes(std::string_view hex) {
    std::string bytes;
    // Takes whole pairs: "4a6" gives the one byte 74 and drops the last digit. One character that
    // is not hex empties the whole result.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) return {};
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::string Code(char code) {
    return std::string(1, code);
}

// No outbound counts as no request files.
bool HasRequestFiles(const TFidoAddress& addr) {
    TOutbound* outbound = Outbound();
    return outbound && outbound->CollectNodeFiles(addr, RequestFileCodes, false, nullptr, nullptr) != nullptr;
}

// The first character is a flag, '!' when request files wait for the node and a blank otherwise;
// the password follows, with "-" for none. Password "abc" with request files gives "!abc".
std::string CalledNodePassword(TMailerThread& line) {
    auto called = CalledAddress(line);
    if (!called) return " -";
    std::string password = GetSessionPassword(line, *called);
    return (HasRequestFiles(*called) ? "!" : " ") + (password.empty() ? std::string("-") : password);
}

std::string KeyBytes(const TRemoteData& r) {
    if (!r.HasLinkKey) return {};
    // The length is passed explicitly, because a key may hold zero bytes that would end a C string
    // early.
    return std::string(reinterpret_cast<const char*>(r.LinkKey.data()), r.LinkKey.size());
}

// A caller that presents an address whose password must never come in clear.
void DemandCramOfCaller(TMailerThread& line, TBaseProtocol& protocol) {
    const TFidoAddrColl& addrs = *line.Session().RemoteAddrs;
    for (int64_t i = 0; i < addrs.Count(); ++i) {
        // One such address is enough to demand CRAM for the whole session, so the search ends at
        // the first.
        if (!NodeRequiresCram(addrs.Addr(i))) continue;
        protocol.CramRequired = true;
        line.Logf(4, "Node %s requires CRAM-MD5: a password in clear is refused", FidoAddrStr(addrs.Addr(i)));
        return;
    }
}

// Event 19.
std::string CheckAddressList(TMailerThread& line, TBaseProtocol& protocol, const std::string& text) {
    // The answer is empty when the list is accepted, a one-character code for a refusal, or the
    // given text itself when the link key check fails.
    ParseRemoteAkas(line, TrimBlanks(text));
    TMailerThreadInitData& s = line.Session();
    auto called = CalledAddress(line);
    // When we are the caller, the remote must present the address we called; a missing address
    // list is refused in either direction.
    if (!s.RemoteAddrs || (called && !s.RemoteAddrs->HasAddr(*called))) return Code(CheckRefused);
    if (!called) {
        DemandCramOfCaller(line, protocol);
        return {};
    }
    LogRemoteInfo(line);
    if (!CheckLinkKeyAkas(line)) return text;
    TRemoteData& r = s.Remote;
    // The called node's password from our side is put in place before CheckSessionPassword, which
    // runs on the session's data and gets no password as an argument.
    r.PresentedPassword = GetSessionPassword(line, *called);
    if (!CheckSessionPassword(line)) {
        r.PasswordFailed = true;
        return Code(CheckBadPassword);
    }
    // The busy locks come last, so a remote that failed an earlier test leaves no lock on its
    // addresses from here.
    if (!BusyLockRemoteAkas(line)) return Code(CheckAllAkasBusy);
    return {};
}

// Event 29.
std::string CheckFts1Address(TMailerThread& line, const std::string& text) {
    // This check covers the address alone: unlike CheckAddressList it neither tests a password nor
    // locks the addresses.
    line.Session().Remote.Fts1InfoRequired = false;
    ParseRemoteAkas(line, text);
    TMailerThreadInitData& s = line.Session();
    auto called = CalledAddress(line);
    if (!s.RemoteAddrs || (called && !s.RemoteAddrs->HasAddr(*called))) return Code(CheckRefused);
    return {};
}

// "b" means that no request was announced, "a" that its file has not come yet, "c" that it has.
// Answering "c" clears the announcement, so the next question gets "b" and the request is reported
// once.
std::string FreqState(TRemoteData& r) {
    if (!r.RemoteAnnouncedFreq) return "b";
    if (!r.RequestFileReceived) return "a";
    r.RemoteAnnouncedFreq = false;
    return "c";
}

void LogKeyChecksum(TMailerThread& line, const std::string& text) {
    LogRemoteInfo(line);
    // The text holds two tokens parted by a blank, the remote's checksum first and ours second.
    std::string rest = text;
    std::string his = CutToken(rest, ' ');
    std::string ours = CutToken(rest, ' ');
    line.Logf(3, "Invalid remote encryption key checksum (his: %s, ours: %s)", RemoteText(his),
              RemoteText(ours));
}

int ProtocolLogLevel(TProtocolEvent event) {
    switch (event) {
    case TProtocolEvent::DetailLevel3:
        return 3;
    case TProtocolEvent::DetailLevel16:
        return 16;
    case TProtocolEvent::DetailLevel18:
        return 18;
    default:
        return 15;
    }
}

} // namespace

void CheckPresentedPassword(TMailerThread& line, TBaseProtocol& protocol) {
    TMailerThreadInitData& s = line.Session();
    TRemoteData& r = s.Remote;
    std::string rest = protocol.EventText;
    // The first token is the challenge and is cut off in both cases; the rest is either the
    // password in clear or "CRAM-MD5-" and the digest, with the prefix in either case of letters.
    std::string challenge = CutToken(rest, ' ');
    std::string text = rest;
    if (UpperCase(text.substr(0, CramPrefix.size())) == CramPrefix) {
        text.erase(0, CramPrefix.size());
        // The digest can be tested only against the passwords of known addresses, so without them
        // the answer is a bad password.
        if (!r.MainAddrKnown || !s.RemoteAddrs) {
            protocol.EventText = BadPasswordAnswer;
            return;
        }
        const std::string bytes = HexBytes(challenge);
        r.CramUsed = true;
        // The key is the password of the first remote address, in the remote's order, whose
        // password gives the remote's answer; that address becomes the main one.
        std::optional<std::string> matched;
        // The password is the HMAC key and the decoded challenge the message. Both digests are put
        // in upper case, so the remote may send its hex in either.
        auto answers = [&](const std::string& key) {
            std::string expected = HmacMd5Hex(key.data(), static_cast<int>(key.size()), bytes.data(),
                                              static_cast<int>(bytes.size()));
            return UpperCase(expected) == UpperCase(text);
        };
        bool anyKey = false;
        for (int64_t i = 0; i < s.RemoteAddrs->Count() && !matched; ++i) {
            TFidoAddress addr = s.RemoteAddrs->Addr(i);
            std::string key = GetSessionPassword(line, addr);
            // An address without a password is passed over, and anyKey stays false only if this
            // holds for all of them. Once one has a password, the keyless answers below no longer
            // count.
            if (key.empty()) continue;
            anyKey = true;
            if (!answers(key)) continue;
            matched = key;
            s.RemoteMainAddr = addr;
        }
        // With no password for any of its addresses a remote that keys its answer with none
        // (empty, or binkp's "-" for no password, as binkd does) has a non-password session.
        if (!anyKey && (answers(std::string()) || answers("-"))) matched = std::string();
        if (!matched) {
            LogRemoteInfo(line);
            line.Logf(0, "Remote presented an invalid password (auth=CRAM-MD5) for %s",
                      FidoAddrStr(s.RemoteMainAddr));
            protocol.EventText = BadPasswordAnswer;
            return;
        }
        // The matching password takes the place of the digest, so CheckRemoteSession gets the same
        // kind of value as from a password in clear.
        text = *matched;
    }
    // "-" stands for no password and is stored as an empty one.
    r.PresentedPassword = text == "-" ? std::string() : text;
    (void)CheckRemoteSession(line, &protocol);
}

void HandleRemoteNul(TMailerThread& line, std::string_view text) {
    std::string rest(text);
    std::string keyword = UpperCase(CutToken(rest, ' '));
    // Underscores become blanks before the keyword is looked at, so a time sent as "Sun,_14_Dec"
    // can be read too. The unknown-keyword log below uses the untouched text.
    for (char& c : rest)
        if (c == '_') c = ' ';
    TRemoteData& r = line.Session().Remote;
    auto show = [&line, &rest](TDisplayString which) { line.SetDisplayString(which, rest); };
    if (keyword == "|") return;
    if (keyword == "SYS") {
        show(TDisplayString::RemoteStation);
    } else if (keyword == "ZYZ") {
        show(TDisplayString::RemoteSysop);
    } else if (keyword == "LOC") {
        show(TDisplayString::RemoteLocation);
    } else if (keyword == "PHN") {
        show(TDisplayString::RemotePhone);
    } else if (keyword == "NDL") {
        show(TDisplayString::RemoteFlags);
    } else if (keyword == "VER") {
        show(TDisplayString::RemoteMailer);
    } else if (keyword == "TIME") {
        r.RemoteTimeText = rest;
        std::string month;
        // month is filled only for an unknown month name. A time that is malformed otherwise
        // leaves no log line, though its text is kept in RemoteTimeText.
        if (auto utc = Rfc822ToUtc(rest, &month))
            KeepRemoteClock(line, *utc);
        else if (!month.empty())
            line.Log(4, "Error decoding date. Month = " + RemoteText(month));
    } else if (keyword == "FREQ") {
        r.RemoteAnnouncedFreq = true;
    } else if (keyword == "TRF") {
        LogRemoteInfo(line);
        // The line is cleared once logged, so that it does not appear a second time.
        if (ParseSessionTraffic(line, rest, false) && !r.TrafficLine.empty()) {
            line.Log(4, r.TrafficLine);
            r.TrafficLine.clear();
        }
    } else {
        line.Logf(4, "%10s : %s", "M_NUL", RemoteText(text));
    }
}

// True means that the event was dealt with and EventText may now hold the answer; false leaves the
// event to LogFile for logging.
bool AnswerProtocolEvent(TMailerThread& line, TBaseProtocol& p, TProtocolEvent event) {
    TRemoteData& r = line.Session().Remote;
    using E = TProtocolEvent;
    switch (event) {
    case E::InvalidKeyChecksum:
        LogKeyChecksum(line, p.EventText);
        return true;
    case E::LinkKeyOfRemote:
        // The key must be looked up before KeyBytes reads it; an empty answer means that no key
        // was found.
        FindLinkKeyForRemote(line);
        p.EventText = KeyBytes(r);
        return true;
    case E::SessionKey:
        // The caller's key is the called node's, looked up once.
        if (auto called = CalledAddress(line); called && !r.LinkKeyAddr) FindLinkKeyForPoll(line, *called);
        p.EventText = KeyBytes(r);
        return true;
    case E::FreqState:
        p.EventText = FreqState(r);
        return true;
    case E::OurAddresses: {
        auto called = CalledAddress(line);
        // A call we made takes the list that suits the called node, an incoming one the list that
        // suits the remote. It is kept in the session as well as sent.
        r.OurAkaList = called ? SelectAkaList(line, *called) : SelectAkaListForRemote(line);
        p.EventText = r.OurAkaList;
        return true;
    }
    case E::CalledNodePassword:
        p.EventText = CalledNodePassword(line);
        return true;
    case E::RemoteNul:
        HandleRemoteNul(line, p.EventText);
        return true;
    case E::CheckPassword:
        CheckPresentedPassword(line, p);
        return true;
    case E::CheckAddressList:
        p.EventText = CheckAddressList(line, p, p.EventText);
        return true;
    case E::CramUsed:
        r.CramUsed = true;
        return true;
    case E::RemoteProgram:
        r.MailerName = p.EventText;
        line.SetDisplayString(TDisplayString::RemoteMailer, p.EventText);
        return true;
    case E::RemoteProduct:
        r.ProductCode = p.EventText;
        return true;
    case E::CheckRemoteAddress:
        p.EventText = CheckFts1Address(line, p.EventText);
        return true;
    case E::PacketPassword:
        // The packet's password is stored as it came, without the handling of "-" or CRAM that
        // CheckPresentedPassword does.
        r.PresentedPassword = p.EventText;
        (void)CheckRemoteSession(line, &p);
        return true;
    default:
        return false;
    }
}

void TLineProtocolAnswers::LogFile(TBaseProtocol& protocol, TProtocolEvent event) {
    if (AnswerProtocolEvent(line_, protocol, event)) return;
    // Only events without an answer get here; those with an empty log text are dropped.
    std::string text = ProtocolEventLogText(protocol, event);
    if (!text.empty()) line_.Log(ProtocolLogLevel(event), text);
}

TProtocolEvents& LineProtocolAnswers(TMailerThread& line) {
    TRemoteData& r = line.Session().Remote;
    // Made at the first request and kept in the session's remote data, so later requests for the
    // same session get the same object. The reference is good only as long as that data holds it.
    if (!r.Answers) r.Answers = std::make_shared<TLineProtocolAnswers>(line);
    return *r.Answers;
}
