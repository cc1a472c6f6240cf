/*
 * This fixture sets up the answering side of a file request session and runs it against a real
 * binkd. BinkdRequests leaves a request file in binkd's outbound, lets it call the loopback
 * listener and drives the BinkP protocol on the accepted connection. The received lines reach
 * TRequestTestHost::AnswerRequests, which passes them to the code under test. The host, req_,
 * holds the facts, limits and temporary files, while session_ holds the traffic and must be
 * renewed through NewRequestSession so that the host's pointer follows it.
 */
#include "tests/engine/requests/RequestsFixture.h"

#include <atomic>
#include <thread>

#include "config/ini/MemVorIni.h"
#include "config/records/CfgContainer.h"
#include "protocols/ProtocolLoop.h"
#include "protocols/binkp/BinkP.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/FdPort.h"

namespace fs = std::filesystem;

// Traffic is dereferenced here, so NewRequestSession must have set it. Answers to be deleted later
// are collected in the host's own TemporaryFiles, which outlives the local session object.
void TRequestTestHost::AnswerRequests(const std::vector<std::string>& lines) {
    TTestTrafficHost::AnswerRequests(lines);
    TRequestSession s{*this, *Traffic, TemporaryFiles, nullptr, Facts};
    AnswerFileRequests(s, lines);
}

// A name that is not in the collection is ignored.
void TRequestTestHost::DropTemporaryFile(const std::string& name) {
    if (const int64_t index = TemporaryFiles.IndexOfText(name); index != -1) TemporaryFiles.FreeAt(index);
}

void RequestsTest::SetUp() {
    TrafficTest::SetUp();
    // A processor's wait has its bound from this test alone, whatever a test before left.
    UpdateMemVorIni([](TMemVorIni& v) { v.ExtTimeOut = 30000; });
    req_.Addrs.AddAddr(req_.Main);
    req_.Out = &Out();
    req_.IsOutgoing = false;
    req_.Facts.Site = "Node A";
    Cfg().FreqData = std::make_unique<TFreqData>();
    Freq().Flags = FreqMasks;
    NewRequestSession();
}

// The old traffic is destroyed before the new one is built, so that two never work on the same
// host at once. A session taken from Session() earlier belongs to the old traffic and must not be
// used after this.
void RequestsTest::NewRequestSession() {
    session_.reset();
    session_ = std::make_unique<TSessionTraffic>(req_);
    req_.Traffic = session_.get();
}

TRequestSession RequestsTest::Session() {
    return TRequestSession{req_, *session_, req_.TemporaryFiles, nullptr, req_.Facts};
}

TFreqData& RequestsTest::Freq() {
    return *Cfg().FreqData;
}

// The two lists are matched by position, so a directory always gets a password entry too, even
// when it has none. AddAlias does the same with its three lists.
void RequestsTest::AddDir(const std::string& dir) {
    fs::create_directories(dir);
    Freq().List(TFreqList::Dirs).Add(dir);
    Freq().List(TFreqList::DirPasswords).Add("");
}

void RequestsTest::AddAlias(const std::string& name, const std::string& paths) {
    Freq().List(TFreqList::Aliases).Add(name);
    Freq().List(TFreqList::AliasPaths).Add(paths);
    Freq().List(TFreqList::AliasPasswords).Add("");
}

// Replaces any command set before. The work directory has to be the third path name; the first two
// are fillers that hold its position.
void RequestsTest::UseSrif(const std::string& command) {
    fs::create_directories(WorkDir());
    Freq().Flags |= FreqProcessor;
    TStringColl& processor = Freq().List(TFreqList::Processor);
    processor.FreeAll();
    processor.Add(command);
    auto paths = std::make_unique<TPathnameColl>();
    paths->SetFromArray({"fax", "unused", WorkDir()});
    Cfg().Pathnames = std::move(paths);
}

std::string RequestsTest::Script(const std::string& name, const std::string& body) {
    const std::string path = Home(name);
    WriteTestFile(path, "#!/bin/sh\n" + body);
    // The file is created without the execute bit, and the processor could not be started without
    // it.
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

namespace {

// The answering side's identity: binkd's addresses and password are taken as they come, and
// the batch waits for the request binkd announced, as the line does.
class TAnsweringIdentity : public TProtocolEvents {
public:
    explicit TAnsweringIdentity(TSessionTraffic& traffic) : traffic_(traffic) {}

    void LogFile(TBaseProtocol& p, TProtocolEvent event) override {
        switch (event) {
        case TProtocolEvent::OurAddresses:
            p.EventText = "2:5020/2@fidonet";
            break;
        // Without an announcement the answer is "b". After binkd's FREQ it is "a" until the
        // request has been handled, then "c" once, which also clears the announcement, so the next
        // query gets "b" again.
        case TProtocolEvent::FreqState:
            if (!announced_)
                p.EventText = "b";
            else if (!traffic_.RequestHandled)
                p.EventText = "a";
            else {
                announced_ = false;
                p.EventText = "c";
            }
            break;
        case TProtocolEvent::RemoteNul:
            if (p.EventText == "FREQ") announced_ = true;
            p.EventText.clear();
            break;
        case TProtocolEvent::CheckPassword:
        case TProtocolEvent::CheckAddressList:
        case TProtocolEvent::LinkKeyOfRemote:
        case TProtocolEvent::SessionKey:
            p.EventText.clear();
            break;
        default:
            break;
        }
    }

private:
    TSessionTraffic& traffic_;
    bool announced_ = false;
};

} // namespace

// The listener comes first because binkd's configuration needs its port, and it is kept in the
// fixture so that BinkdRequests can accept the call.
std::unique_ptr<TBinkdNode> RequestsTest::MakeBinkd() {
    listener_ = std::make_unique<TLoopbackListener>();
    return std::make_unique<TBinkdNode>(Home("binkd"), "-", listener_->Port());
}

// Needs a node from MakeBinkd. The request file is named after our address, net 5020 and node 2 in
// hex. A failed assertion returns from this helper only, so the calling test goes on to its own
// checks.
void RequestsTest::BinkdRequests(TBinkdNode& node, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteTestFile(node.Root + "/outb/139c0002.req", text);
    auto caller = node.Call();
    plat::UniqueFd fd = listener_->Accept(20000);
    ASSERT_TRUE(fd.valid()) << node.Log();
    auto port = std::make_unique<TFdPort>(std::move(fd));
    port->SetCarrier(true);
    std::unique_ptr<TBinkP> protocol = CreateBinkP(*port);
    protocol->Originator = false;
    protocol->ProtocolTimeout = 20;
    protocol->StationLines = {"Test station", "", "Sysop", "Here", "-Unpublished-", "BINKP"};
    TAnsweringIdentity identity(*session_);
    session_->Identity = &identity;
    session_->StartProtocol(*protocol);
    // Bounds the whole session, so that a stalled one ends the pass instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    (void)RunProtocolPass(*protocol, 50, [&] { return std::chrono::steady_clock::now() > deadline; });
    // The protocol works on the port and so goes first. Closing the port then lets binkd finish,
    // and Identity is cleared because it points to a local object.
    protocol.reset();
    port.reset();
    session_->Identity = nullptr;
    (void)caller->WaitExit(std::chrono::seconds(20));
}

// Splits at LF and drops one CR before it. Empty lines are kept, but a final line end adds none:
// "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}
