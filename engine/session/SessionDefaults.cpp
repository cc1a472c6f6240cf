// The plain defaults of the session seams: the line's configured station, the configured
// passwords, the remote's addresses as presented, and files sent from a list and received into
// the inbound under a temporary name, renamed when complete.

#include <optional>

#include "config/ini/MemVorIni.h"
#include "config/records/CfgContainer.h"
#include "config/records/DialupRecs.h"
#include "config/records/NodeRecs.h"
#include "core/ftn/FidoAddrColl.h"
#include "core/text/StrUtil.h"
#include "engine/line/MlrThr.h"
#include "engine/session/SessionSeams.h"
#include "protocols/RemoteText.h"
#include "protocols/files/ReceivedFiles.h"
#include "protocols/files/SentFiles.h"

namespace {

// Copies as many strings as both sides have room for: extra entries in the data are ignored, and
// missing ones, or null data, leave the defaults.
TStationStrings CopyStrings(const TStationDataColl* data) {
    TStationStrings out;
    if (!data) return out;
    for (int64_t i = 0; i < data->Count() && i < static_cast<int64_t>(out.size()); ++i)
        out[static_cast<size_t>(i)] = data->StringAt(i);
    return out;
}

// Serves one session from two helpers, one for sending and one for receiving, each created when
// first needed. The totals in the base class are refreshed from them after each finished file and
// at the end of the session.
class TPlainSessionFiles : public TSessionFiles {
public:
    TPlainSessionFiles(TMailerThread& line, const TSessionTrafficService& traffic)
        : line_(line), sendPaths_(traffic.SendPaths), receiveDir_(traffic.ReceiveDir) {}

    // Tells whether the set has still to be built, not whether files remain: after
    // BuildOutgoingSet it returns false even for an empty list.
    bool OutgoingEmpty() override { return !sent_; }
    void BuildOutgoingSet(TMailerThread&) override {
        sent_ = std::make_unique<TSentFiles>(sendPaths_, Logger());
    }

    TAcceptAnswer AcceptFile(TBaseProtocol& protocol) override {
        // Created at the first offered file and not before, because ReceiveDir depends on the
        // password check having been made. The directory chosen then stays in use for the rest of
        // the session.
        if (!received_)
            received_ = std::make_unique<TReceivedFiles>(ReceiveDir(), std::string(), Logger(), ".kelvo-rx-");
        return received_->Accept(protocol);
    }
    void FinishReceive(TBaseProtocol& protocol, TReceiveDisposition disposition) override {
        if (!received_) return;
        received_->Finish(protocol, disposition);
        Count();
    }
    void GetNextFile(TBaseProtocol& protocol) override {
        // Covers a protocol that asks for a file before the outgoing set was built.
        if (!sent_) BuildOutgoingSet(line_);
        sent_->GetNext(protocol);
    }
    void FinishSend(TBaseProtocol& protocol, TSendDisposition disposition) override {
        if (!sent_) return;
        sent_->Finish(protocol, disposition);
        Count();
    }
    void EndSession(TBaseProtocol& protocol) override {
        if (received_) received_->EndSession(protocol);
        // Counted after the receiver has ended, so that changes made by its closing work are
        // included.
        Count();
    }

private:
    TFileLogFn Logger() {
        return [this](const std::string& text) { line_.Log(4, text); };
    }
    // The secure inbound once the session is password-protected.
    std::string ReceiveDir() {
        // A directory set explicitly wins over both configured inbounds, whether or not the
        // session is secure.
        if (!receiveDir_.empty()) return receiveDir_;
        auto ini = MemVorIni();
        return line_.Session().Wz.SecureSession ? ini->SecureInbound : ini->Inbound;
    }
    // Assigns the helpers' running totals instead of adding to them, so repeated calls do not
    // count a file twice.
    void Count() {
        if (sent_) {
            FilesSent = sent_->Sent;
            BytesSent = static_cast<uint32_t>(sent_->Bytes);
        }
        if (received_) {
            FilesReceived = received_->Completed;
            BytesReceived = static_cast<uint32_t>(received_->Bytes);
        }
    }

    TMailerThread& line_;
    std::vector<std::string> sendPaths_;
    std::string receiveDir_;
    std::unique_ptr<TSentFiles> sent_;
    std::unique_ptr<TReceivedFiles> received_;
};

// The protocol's events: logged, and the questions answered from the session data.
class TPlainProtocolEvents : public TProtocolEvents {
public:
    explicit TPlainProtocolEvents(TMailerThread& line) : line_(line) {}

    // EventText works in both directions: for some events it brings the remote's text, for others
    // the answer is left in it for the protocol to read on return.
    void LogFile(TBaseProtocol& p, TProtocolEvent event) override {
        TMailerThreadInitData& s = line_.Session();
        TSessionRemote& remote = *SessionServices().Remote;
        switch (event) {
        case TProtocolEvent::OurAddresses:
            // Looked up once per session and then reused while not empty.
            if (s.Wz.OurAddresses.empty()) s.Wz.OurAddresses = remote.OurAddresses(line_);
            p.EventText = s.Wz.OurAddresses;
            break;
        case TProtocolEvent::CalledNodePassword:
            // Only a caller has a called address. The password is kept in the session as well as
            // answered, because CheckAddresses needs it later.
            if (std::optional<TFidoAddress> called = remote.CalledAddress(line_))
                s.Wz.OurPassword = remote.SessionPassword(line_, *called);
            // The answer starts with a blank, and a missing password is given as "-", so the text
            // becomes " -".
            p.EventText = " " + (s.Wz.OurPassword.empty() ? std::string("-") : s.Wz.OurPassword);
            break;
        case TProtocolEvent::LinkKeyOfRemote:
        case TProtocolEvent::SessionKey:
            p.EventText = s.Wz.LinkKey;
            break;
        case TProtocolEvent::FreqState:
            p.EventText = "b";
            break;
        case TProtocolEvent::RemoteNul:
            line_.Log(9, "M_NUL " + EscapeRemoteText(p.EventText));
            break;
        case TProtocolEvent::CheckAddressList:
        case TProtocolEvent::CheckRemoteAddress:
            p.EventText = CheckAddresses(p.EventText, p.Originator);
            break;
        // Text without a blank is taken whole, so both "c1 secret" and "secret" give "secret".
        case TProtocolEvent::CheckPassword:
            // Our challenge, a blank and the remote's answer; only plain passwords are known here.
            s.Wz.RemotePassword = p.EventText.substr(
                p.EventText.find(' ') == std::string::npos ? 0 : p.EventText.find(' ') + 1);
            // "-" stands for no password, as in our own answer above, and is compared as an empty
            // one.
            if (s.Wz.RemotePassword == "-") s.Wz.RemotePassword.clear();
            (void)remote.CheckRemoteSession(line_, &p);
            break;
        case TProtocolEvent::PacketPassword:
            s.Wz.RemotePassword = p.EventText;
            (void)remote.CheckRemoteSession(line_, &p);
            break;
        case TProtocolEvent::RemoteProgram:
            // The protocol has escaped the remote's text already.
            s.Wz.RemoteMailer = p.EventText;
            line_.SetDisplayString(TDisplayString::RemoteMailer, p.EventText);
            break;
        case TProtocolEvent::RemoteProduct:
            s.Wz.RemoteProductCode = p.EventText;
            break;
        case TProtocolEvent::CramUsed:
            break;
        default: {
            std::string text = ProtocolEventLogText(p, event);
            int level = event == TProtocolEvent::DetailLevel3    ? 3
                        : event == TProtocolEvent::DetailLevel16 ? 16
                        : event == TProtocolEvent::DetailLevel18 ? 18
                                                                 : 4;
            // Events without a text are left out of the log; those that are not detail events go
            // in at level 4.
            if (!text.empty()) line_.Log(level, text);
            break;
        }
        }
    }

private:
    // Returns an empty string to accept the remote, or a single character with the reason for
    // refusing it. It is refused when no address could be read, or when a caller does not find the
    // called node among them.
    std::string CheckAddresses(const std::string& text, bool calling) {
        TMailerThreadInitData& s = line_.Session();
        TSessionRemote& remote = *SessionServices().Remote;
        s.Wz.Fts1RemoteInfoRequired = false;
        remote.ParseRemoteAkas(line_, TrimBlanks(text));
        std::optional<TFidoAddress> called = remote.CalledAddress(line_);
        if (!s.RemoteAddrs || s.RemoteAddrs->Count() == 0 ||
            (calling && called && !s.RemoteAddrs->HasAddr(*called)))
            return std::string(1, CheckRefused);
        // An answering line stops here, since the remote's password reaches it in a later event.
        if (!calling) return {};
        // On a call the remote's password is taken to be our own for that node, so the check below
        // compares it with the configured one. OurPassword must have been filled by the
        // CalledNodePassword event before this; if it is empty while a password is configured, the
        // check fails.
        s.Wz.RemotePassword = s.Wz.OurPassword;
        return remote.CheckRemoteSession(line_, nullptr) ? std::string() : std::string(1, CheckBadPassword);
    }

    TMailerThread& line_;
};

TSessionRemote plainRemote;
TSessionTrafficService plainTraffic;
// One set for the whole program, pointing at the two static objects above.
TSessionServices services{&plainRemote, &plainTraffic};

} // namespace

TStationStrings TSessionRemote::StationStrings(TMailerThread& line) {
    // The lock covers the whole lookup, and the strings are returned as a copy, so the caller can
    // use them after it is released.
    TCfgLock lock;
    if (!line.IsDialup()) return CopyStrings(Cfg().IPData ? Cfg().IPData->Data.get() : nullptr);
    const auto* rec =
        Cfg().Lines ? static_cast<const TLineRec*>(Cfg().Lines->GetById(line.LineId())) : nullptr;
    // A line or station that is not configured gives empty strings, not an error.
    if (!rec || !Cfg().Stations) return {};
    const auto* station = static_cast<const TStationRec*>(Cfg().Stations->GetById(rec->Refs.StationId));
    return CopyStrings(station ? station->Data.get() : nullptr);
}

std::string TSessionRemote::OurAddresses(TMailerThread& line) {
    return StationStrings(line)[1];
}

std::string TSessionRemote::SessionPassword(TMailerThread&, const TFidoAddress& addr) {
    TCfgLock lock;
    // An empty result means that no password is configured, which CheckRemoteSession takes as
    // nothing to check.
    return Cfg().Passwords ? Cfg().Passwords->GetPassword(addr) : std::string();
}

std::optional<TFidoAddress> TSessionRemote::CalledAddress(TMailerThread& line) {
    TFidoPoll* poll = line.Session().Poll;
    // Without a poll there is no called address, so callers can also use the result to tell an
    // outgoing session from an incoming one.
    if (!poll) return std::nullopt;
    return ParseFidoAddr(LineServices().Polls->PollAddress(*poll));
}

std::string TSessionRemote::NodeFlagsOfPoll(TMailerThread&) {
    return {};
}

bool TSessionRemote::FindLinkKeyForPoll(TMailerThread&, const TFidoAddress&) {
    return false;
}

void TSessionRemote::ParseRemoteAkas(TMailerThread& line, const std::string& text) {
    TMailerThreadInitData& s = line.Session();
    TStringColl rest;
    // Addresses that cannot be parsed are collected in rest, logged and dropped, while the good
    // ones from the same text are kept.
    s.RemoteAddrs = ParseAddrListRest(text, &rest);
    for (int64_t i = 0; i < rest.Count(); ++i)
        line.Log(0, "Invalid (unparsed) address \"" + EscapeRemoteText(rest.StringAt(i)) +
                        "\" - removed from AKA list");
    // With no usable address the main address and its known flag stay as they were.
    if (!s.RemoteAddrs || s.RemoteAddrs->Count() == 0) return;
    std::optional<TFidoAddress> called = CalledAddress(line);
    // On a call the node we dialled is the main address, even if the remote lists another first;
    // this decides which password applies.
    s.RemoteMainAddr = called ? *called : s.RemoteAddrs->Addr(0);
    s.Wz.RemoteMainKnown = true;
    line.SetDisplayString(TDisplayString::RemoteAddrs, s.RemoteAddrs->AddrsToStr());
}

bool TSessionRemote::CheckRemoteSession(TMailerThread& line, TBaseProtocol* protocol) {
    // Comes first because it may take the main address from the poll when the remote presented
    // none, and the password lookup below depends on it.
    LogRemoteInfo(line);
    TMailerThreadInitData& s = line.Session();
    std::string expected = s.Wz.RemoteMainKnown ? SessionPassword(line, s.RemoteMainAddr) : std::string();
    // Case is ignored, so "Secret" matches "SECRET". With no password configured the session
    // passes but is not marked secure, whatever the remote sent.
    s.Wz.PasswordFailure = !expected.empty() && UpperCase(expected) != UpperCase(s.Wz.RemotePassword);
    if (s.Wz.PasswordFailure)
        line.Log(0, "Password error for " + FidoAddrStr(s.RemoteMainAddr));
    else if (!expected.empty())
        s.Wz.SecureSession = true;
    // The protocol reads the verdict from EventText, where empty means accepted.
    if (protocol) protocol->EventText = s.Wz.PasswordFailure ? BadPasswordAnswer : "";
    return !s.Wz.PasswordFailure;
}

void TSessionRemote::LogRemoteInfo(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    // Runs once per session; later calls return here, so the display strings are logged as they
    // stood at the first call.
    if (s.Wz.RemoteInfoLogged) return;
    s.Wz.RemoteInfoLogged = true;
    // A remote that presented no address is recorded under the one we called. An incoming session
    // has no such fallback and stays unknown.
    if (!s.Wz.RemoteMainKnown) {
        if (std::optional<TFidoAddress> called = CalledAddress(line)) {
            s.RemoteMainAddr = *called;
            s.Wz.RemoteMainKnown = true;
            s.RemoteAddrs = std::make_unique<TFidoAddrColl>();
            s.RemoteAddrs->AddAddr(*called);
            line.SetDisplayString(TDisplayString::RemoteAddrs, FidoAddrStr(*called));
        }
    }
    const std::string& station = line.DisplayString(TDisplayString::RemoteStation);
    const std::string& addrs = line.DisplayString(TDisplayString::RemoteAddrs);
    // A WaZoo session logs these two lines even when they are empty; other sessions log them when
    // there is something to show.
    if (s.SessionType == SessionTypeWaZoo || !station.empty()) line.Log(8, "   Station : " + station);
    if (s.SessionType == SessionTypeWaZoo || !addrs.empty()) line.Log(8, "   Address : " + addrs);
    const std::string& sysop = line.DisplayString(TDisplayString::RemoteSysop);
    const std::string& location = line.DisplayString(TDisplayString::RemoteLocation);
    if (!sysop.empty() && !location.empty()) line.Log(9, "     SysOp : " + sysop + " from " + location);
    const std::string& mailer = line.DisplayString(TDisplayString::RemoteMailer);
    if (!mailer.empty()) line.Log(9, "    Mailer : " + mailer);
}

std::unique_ptr<TSessionFiles> TSessionTrafficService::CreateSessionFiles(TMailerThread& line) {
    // The send list and receive directory are copied at this point, so later changes to the
    // service apply to sessions created afterwards.
    return std::make_unique<TPlainSessionFiles>(line, *this);
}

std::unique_ptr<TProtocolEvents> TSessionTrafficService::CreateProtocolEvents(TMailerThread& line) {
    return std::make_unique<TPlainProtocolEvents>(line);
}

TSessionServices& SessionServices() {
    // The reference can be written through, so a caller may put its own services in place of the
    // plain ones.
    return services;
}

void ResetSessionServices() {
    plainTraffic.SendPaths.clear();
    plainTraffic.ReceiveDir.clear();
    // Points both entries back at the plain objects, undoing any replacement made through
    // SessionServices.
    services = {&plainRemote, &plainTraffic};
}

TSessionTrafficService& PlainSessionTraffic() {
    // Returns the plain object itself, even while SessionServices points to another one.
    return plainTraffic;
}
