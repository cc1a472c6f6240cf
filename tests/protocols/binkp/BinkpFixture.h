#pragma once
// BinkP under test on one end of a socket pair, run on a thread of its own, with its questions
// answered from fields and every event recorded; and a scripted peer on the other end that writes
// frames byte-exact and reads ours.

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/threads/Ticks.h"
#include "lines/BinkpCommand.h"
#include "protocols/binkp/BinkP.h"
#include "tests/core/FailingStream.h"
#include "tests/support/ports/FdPort.h"

// The protocol's timers count the ticks of "Main Timer".
class TBinkpTicking : public ::testing::Test {
protected:
    void SetUp() override { StartTickThread(); }
    void TearDown() override { StopTickThread(); }
};

class TBinkpTestEvents : public TProtocolEvents {
public:
    std::string Addresses = "2:5020/2";
    // Event 14: flag character and password.
    std::string CalledPassword = " -";
    // Event 18 and 19 answers.
    std::string PasswordAnswer;
    std::string AddressAnswer;
    // Events 10 and 11: 8 bytes or empty.
    std::string Key;

    void LogFile(TBaseProtocol& protocol, TProtocolEvent event) override;
    [[nodiscard]] std::vector<std::pair<TProtocolEvent, std::string>> Snapshot();
    // Every event text and log line joined, for searching.
    [[nodiscard]] std::string AllText();
    [[nodiscard]] bool Has(TProtocolEvent event);

private:
    std::mutex lock_;
    std::vector<std::pair<TProtocolEvent, std::string>> events_;
};

struct TMemFile {
    std::string Name;
    std::string Data;
    uint32_t Time = 1700000000;
};

// The protocol with file callbacks over memory.
class TBinkpUnderTest {
public:
    explicit TBinkpUnderTest(bool originator, TSocketPairPort line = MakeSocketPairPort());
    ~TBinkpUnderTest();
    TBinkpUnderTest(const TBinkpUnderTest&) = delete;
    TBinkpUnderTest& operator=(const TBinkpUnderTest&) = delete;

    void Start();
    // Waits for the protocol to finish; false when it did not within the bound.
    bool WaitDone(std::chrono::milliseconds bound = std::chrono::seconds(20));

    TSocketPairPort Line;
    std::unique_ptr<TBinkP> Protocol;
    TBinkpTestEvents Events;
    std::vector<TMemFile> ToSend;
    std::map<std::string, std::string> Received;
    std::vector<std::pair<std::string, TSendDisposition>> SendResults;
    std::vector<std::pair<std::string, TReceiveDisposition>> ReceiveResults;
    TAcceptAnswer AcceptAnswer = TAcceptAnswer::Accept;
    // False: the finish callback reports every complete file as not kept.
    bool KeepReceived = true;
    TMakeStream MakeStream = MemoryStreamOf;
    // The port closes the moment the protocol reports its end, as the line closes it.
    bool ClosePortAtEnd = false;

private:
    std::thread runner_;
    std::atomic<bool> done_{false};
    std::atomic<bool> stop_{false};
    size_t next_ = 0;
};

struct TPeerFrame {
    bool IsCommand = false;
    uint8_t Command = 0;
    // The argument up to its NUL for a command, the bytes for data.
    std::string Body;
};

class TScriptedBinkpPeer {
public:
    explicit TScriptedBinkpPeer(int fd) : fd_(fd) {}

    void Send(TBinkpCmd command, std::string_view argument);
    void SendBytes(std::string_view bytes);
    void SendData(std::string_view data);
    // The next frame of ours within the bound.
    std::optional<TPeerFrame> Read(std::chrono::milliseconds bound = std::chrono::seconds(10));
    // Frames up to and including the first of that command; nullopt when it did not come.
    std::optional<TPeerFrame> ReadUntil(TBinkpCmd command,
                                        std::chrono::milliseconds bound = std::chrono::seconds(10));
    // Every frame read so far.
    std::vector<TPeerFrame> Seen;
    // The raw bytes read so far.
    std::string Wire;

private:
    bool ReadBytes(size_t count, std::string& out, std::chrono::steady_clock::time_point deadline);
    int fd_;
};

// 8 key bytes from 16 hex digits.
std::string KeyBytes(std::string_view hex);
// A command frame as the wire carries it: its length with the command bit, the command, the text.
std::string Frame(TBinkpCmd command, std::string_view argument);

// A caller script up to our M_OK: the answerer under test takes any password.
struct TAnswererSession {
    TAnswererSession() : Ours(false), Peer(Ours.Line.Peer.get()) {}

    void Start() { Ours.Start(); }
    void Login(const std::string& password = "-") {
        Peer.Send(TBinkpCmd::M_NUL, "SYS scripted");
        Peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
        Peer.Send(TBinkpCmd::M_PWD, password);
    }

    TBinkpUnderTest Ours;
    TScriptedBinkpPeer Peer;
};

// A scripted answerer for the caller under test.
struct TCallerSession {
    TCallerSession() : Ours(true), Peer(Ours.Line.Peer.get()) {}

    // The answerer's side of a login without password: its addresses, then M_OK to our M_PWD.
    void Login() {
        Ours.Start();
        Peer.Send(TBinkpCmd::M_NUL, "OPT NR");
        Peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
        (void)Peer.ReadUntil(TBinkpCmd::M_PWD);
        Peer.Send(TBinkpCmd::M_OK, "non-secure");
    }

    TBinkpUnderTest Ours;
    TScriptedBinkpPeer Peer;
};

// The frame came already or comes within the bound.
bool SawOrComes(TScriptedBinkpPeer& peer, TBinkpCmd command);
bool Saw(const TScriptedBinkpPeer& peer, TBinkpCmd command);
bool HasErrStarting(const TScriptedBinkpPeer& peer, const std::string& prefix);
