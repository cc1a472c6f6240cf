// Hostile and careless peers: frames that once let a peer past the checks, made a sender forget a
// file never stored, held a session for ever, or ended it without a word to either side.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "tests/protocols/binkp/BinkpFixture.h"

namespace {

using BinkpHostileAnswererTest = TBinkpTicking;
using BinkpHostileCallerTest = TBinkpTicking;
using BinkpEndsTest = TBinkpTicking;

// The scripts spell this time out as 1700000000 in their M_GET, M_GOT and M_SKIP lines, so a
// change here must be made there too.
constexpr uint32_t FileTime = 1700000000;

// Our next command frame of one of these commands; nullopt when none came within the bound.
std::optional<TPeerFrame> ReadUntilAny(TScriptedBinkpPeer& peer, std::initializer_list<TBinkpCmd> commands,
                                       std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    // One deadline for the whole search: frames that are passed over use up the same bound.
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto frame = peer.Read(left);
        if (!frame) return std::nullopt;
        // A data frame or another command just goes round again; Read has already put it in Seen,
        // where Saw and ErrBodies find it.
        for (TBinkpCmd command : commands)
            if (frame->IsCommand && frame->Command == static_cast<uint8_t>(command)) return frame;
    }
}

// Writes the frames while the protocol runs, never blocking on a full socket: a protocol that
// ended reads no more. False when the protocol ended before all were written.
bool SendWhileRunning(TBinkpUnderTest& ours, const std::vector<std::string>& frames) {
    int fd = ours.Line.Peer.get();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (const std::string& frame : frames) {
        size_t at = 0;
        while (at < frame.size()) {
            // The end is checked before each write, not once per frame, so a frame stuck halfway
            // is given up too. Running past the shared 30 seconds also returns false.
            if (ours.WaitDone(std::chrono::milliseconds(0)) || std::chrono::steady_clock::now() > deadline)
                return false;
            pollfd p{fd, POLLOUT, 0};
            // Waits at most 50 ms for room, then goes back to see whether the protocol has ended.
            if (::poll(&p, 1, 50) != 1) continue;
            // MSG_NOSIGNAL turns a closed far end into an error return in place of SIGPIPE. A
            // failed send leaves the position alone and is tried again until the checks above stop
            // it.
            ssize_t n = ::send(fd, frame.data() + at, frame.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) at += static_cast<size_t>(n);
        }
    }
    return true;
}

// Each body gets its own line; the callers search the result for a text or print it when a check
// fails.
std::string ErrBodies(const TScriptedBinkpPeer& peer) {
    std::string all;
    for (const auto& f : peer.Seen)
        if (f.IsCommand && f.Command == static_cast<uint8_t>(TBinkpCmd::M_ERR)) all += f.Body + "\n";
    return all;
}

// The script carries on with addresses and a file after the early password, so a protocol that
// merely ignored the wrong order would show it by taking taken.pkt.
TEST_F(BinkpHostileAnswererTest, APasswordBeforeTheAddressesEndsTheSessionAndTakesNothing) {
    TAnswererSession s;
    s.Start();
    s.Peer.Send(TBinkpCmd::M_NUL, "SYS scripted");
    s.Peer.Send(TBinkpCmd::M_PWD, "-");
    s.Peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
    s.Peer.Send(TBinkpCmd::M_FILE, "taken.pkt 3 1700000000 0");
    s.Peer.SendData("abc");
    s.Peer.SendData("");
    // M_OK is awaited along with M_ERR, so an accepted password fails the test at once and not
    // after the full bound.
    auto err = ReadUntilAny(s.Peer, {TBinkpCmd::M_ERR, TBinkpCmd::M_OK});
    ASSERT_TRUE(err);
    EXPECT_EQ(err->Command, static_cast<uint8_t>(TBinkpCmd::M_ERR)) << "the password was taken";
    ASSERT_TRUE(s.Ours.WaitDone());
    EXPECT_EQ(s.Ours.Protocol->Result, TProtocolResult::FatalError);
    EXPECT_FALSE(Saw(s.Peer, TBinkpCmd::M_OK));
    // The session must end before the password is even put to the engine, whatever answer the
    // engine would have given.
    EXPECT_FALSE(s.Ours.Events.Has(TProtocolEvent::CheckPassword));
    EXPECT_TRUE(s.Ours.ReceiveResults.empty());
    EXPECT_TRUE(s.Ours.Received.empty());
}

// The caller has a file ready, so an M_OK accepted without addresses would show as an M_FILE.
TEST_F(BinkpHostileCallerTest, AnOkFromAnAnswererThatGaveNoAddressesSendsNoFile) {
    TCallerSession s;
    s.Ours.ToSend = {{"ours.pkt", "payload of ours", FileTime}};
    s.Ours.Start();
    s.Peer.Send(TBinkpCmd::M_NUL, "OPT NR");
    s.Peer.Send(TBinkpCmd::M_NUL, "SYS no addresses here");
    // An answerer that waits for our password before it shows its addresses.
    (void)s.Peer.ReadUntil(TBinkpCmd::M_PWD, std::chrono::seconds(2));
    s.Peer.Send(TBinkpCmd::M_OK, "non-secure");
    // Whichever comes first decides: M_ERR is the refusal, M_FILE means the transfer began.
    auto answer = ReadUntilAny(s.Peer, {TBinkpCmd::M_ERR, TBinkpCmd::M_FILE});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Command, static_cast<uint8_t>(TBinkpCmd::M_ERR)) << "our file went out";
    ASSERT_TRUE(s.Ours.WaitDone());
    EXPECT_EQ(s.Ours.Protocol->Result, TProtocolResult::FatalError);
    EXPECT_FALSE(Saw(s.Peer, TBinkpCmd::M_FILE));
    // Searches the raw bytes, which also covers data frames no check looks at one by one.
    EXPECT_EQ(s.Peer.Wire.find("payload"), std::string::npos);
    // The file may be reported as something else or not at all; only Sent is ruled out, since that
    // would tell the engine it was delivered.
    for (const auto& [name, disposition] : s.Ours.SendResults) EXPECT_NE(disposition, TSendDisposition::Sent);
}

// The option line offers a CRAM-MD5 challenge but no encryption. The caller has a password it
// could answer with, and must still stop because a link key is set.
TEST_F(BinkpHostileCallerTest, WithALinkKeyAnAnswererThatOffersNoEncryptionEndsAtOnce) {
    TCallerSession s;
    s.Ours.Events.CalledPassword = " secret";
    s.Ours.Events.Key = KeyBytes("0123456789abcdef");
    s.Ours.ToSend = {{"ours.pkt", "payload of ours", FileTime}};
    s.Ours.Start();
    s.Peer.Send(TBinkpCmd::M_NUL, "OPT NR ND CRAM-MD5-00112233445566778899aabbccddeeff");
    s.Peer.Send(TBinkpCmd::M_NUL, "SYS plain node");
    s.Peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
    // M_PWD is watched as well, because a password sent to this answerer is the very outcome the
    // test rules out.
    auto err = ReadUntilAny(s.Peer, {TBinkpCmd::M_ERR, TBinkpCmd::M_PWD});
    ASSERT_TRUE(err);
    EXPECT_EQ(err->Command, static_cast<uint8_t>(TBinkpCmd::M_ERR));
    EXPECT_EQ(err->Body, "Encryption required");
    // Well within the protocol's 20 s timer.
    ASSERT_TRUE(s.Ours.WaitDone(std::chrono::seconds(5)));
    EXPECT_EQ(s.Ours.Protocol->Result, TProtocolResult::FatalError);
    EXPECT_FALSE(Saw(s.Peer, TBinkpCmd::M_PWD));
    EXPECT_EQ(s.Peer.Wire.find("payload"), std::string::npos);
    // The reason must stand in our own events too, not just in the frame to the peer.
    EXPECT_NE(s.Ours.Events.AllText().find("Encryption required"), std::string::npos);
}

// A caller that runs our encryption sends nothing in clear but its addresses and its proposal; one
// that sends station lines in clear waits for our addresses, which the link key holds back.
TEST_F(BinkpHostileAnswererTest, WithALinkKeyACallerThatSendsLinesInClearIsEndedAtOnce) {
    // The two scripts put the line in clear before and after the addresses. The second one even
    // names CRYPT and is refused all the same.
    const std::vector<std::pair<TBinkpCmd, std::string>> scripts[] = {
        {{TBinkpCmd::M_NUL, "SYS plain caller"}, {TBinkpCmd::M_ADR, "2:5020/1"}},
        {{TBinkpCmd::M_ADR, "2:5020/1"}, {TBinkpCmd::M_NUL, "OPT NDA CRYPT"}},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script[0].second);
        TAnswererSession s;
        s.Ours.Events.Key = KeyBytes("0123456789abcdef");
        s.Start();
        for (const auto& [command, argument] : script) s.Peer.Send(command, argument);
        // Our M_ADR is the wrong answer here: it would give our addresses to a caller without
        // encryption. Its body would then fail the comparison below.
        auto err = ReadUntilAny(s.Peer, {TBinkpCmd::M_ERR, TBinkpCmd::M_ADR});
        ASSERT_TRUE(err);
        EXPECT_EQ(err->Body, "Encryption required");
        // Well within the protocol's 20 s timer.
        ASSERT_TRUE(s.Ours.WaitDone(std::chrono::seconds(5)));
        EXPECT_EQ(s.Ours.Protocol->Result, TProtocolResult::FatalError);
        EXPECT_FALSE(Saw(s.Peer, TBinkpCmd::M_ADR));
    }
}

// A peer that answers files we never offered, in frames of some kilobytes each, until the lists
// that keep the answers for the transmitter would hold far more than any batch.
TEST_F(BinkpHostileAnswererTest, AFloodOfAnswersForFilesNeverOfferedIsAProtocolError) {
    // With this name each frame is about 4 KB, so the 2000 frames below come to about 8 MB.
    const std::string name(4000, 'x');
    const std::pair<TBinkpCmd, std::string> floods[] = {
        {TBinkpCmd::M_GOT, name + " 1 1700000000"},
        {TBinkpCmd::M_SKIP, name + " 1 1700000000"},
        {TBinkpCmd::M_GET, name + " 1 1700000000 0"},
    };
    for (const auto& [command, line] : floods) {
        SCOPED_TRACE(static_cast<int>(command));
        TAnswererSession s;
        s.Start();
        s.Login();
        ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_OK));
        // With nothing to send our transmitter is done: no answer is ever taken off a list.
        ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_EOB));
        std::vector<std::string> frames(2000, MakeBinkpCommand(command, line));
        // False is the wanted result: the protocol ended before it took them all. Plain SendBytes
        // could block here for good, as nobody reads the socket after the end.
        EXPECT_FALSE(SendWhileRunning(s.Ours, frames)) << "2000 answers were taken in";
        ASSERT_TRUE(s.Ours.WaitDone());
        EXPECT_EQ(s.Ours.Protocol->Result, TProtocolResult::FatalError);
        EXPECT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_ERR)) << ErrBodies(s.Peer);
    }
}

// KeepReceived set to false makes the finish callback mark each complete file as not kept, though
// its bytes all arrived.
TEST_F(BinkpHostileAnswererTest, AFileTheReceiverCouldNotKeepIsSkippedNotConfirmed) {
    TAnswererSession s;
    s.Ours.KeepReceived = false;
    s.Start();
    s.Login();
    ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_OK));
    s.Peer.Send(TBinkpCmd::M_FILE, "lost.pkt 3 1700000000 0");
    s.Peer.SendData("abc");
    s.Peer.SendData("");
    auto answer = ReadUntilAny(s.Peer, {TBinkpCmd::M_GOT, TBinkpCmd::M_SKIP});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Command, static_cast<uint8_t>(TBinkpCmd::M_SKIP)) << "the sender would delete it";
    // The answer repeats name, size and time but leaves out the offset that ended the M_FILE line.
    EXPECT_EQ(answer->Body, "lost.pkt 3 1700000000");
    // An empty file that was not kept either: the sender keeps it too.
    s.Peer.Send(TBinkpCmd::M_FILE, "empty.pkt 0 1700000000 0");
    // No data frame is sent for this one: with size 0 the file is complete from its M_FILE alone.
    answer = ReadUntilAny(s.Peer, {TBinkpCmd::M_GOT, TBinkpCmd::M_SKIP});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Command, static_cast<uint8_t>(TBinkpCmd::M_SKIP));
    s.Peer.Send(TBinkpCmd::M_EOB, "");
    ASSERT_TRUE(s.Ours.WaitDone());
    EXPECT_FALSE(Saw(s.Peer, TBinkpCmd::M_GOT));
}

// Counterpart to the skipped file: M_GOT is right both for a file that was stored and for one the
// receiver refuses.
TEST_F(BinkpHostileAnswererTest, AFileTakenWholeOrRefusedHereIsConfirmed) {
    TAnswererSession s;
    s.Start();
    s.Login();
    ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_OK));
    s.Peer.Send(TBinkpCmd::M_FILE, "kept.pkt 3 1700000000 0");
    s.Peer.SendData("abc");
    // The third byte reaches the announced size of 3, so the answer comes without an empty data
    // frame to close the file.
    auto answer = ReadUntilAny(s.Peer, {TBinkpCmd::M_GOT, TBinkpCmd::M_SKIP});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Command, static_cast<uint8_t>(TBinkpCmd::M_GOT));
    // The protocol thread reads this field in its accept callback. It is changed only after the
    // answer for kept.pkt came, and before the next M_FILE is sent, so the callback does not run
    // in between.
    s.Ours.AcceptAnswer = TAcceptAnswer::Refuse;
    s.Peer.Send(TBinkpCmd::M_FILE, "refused.pkt 3 1700000000 0");
    answer = ReadUntilAny(s.Peer, {TBinkpCmd::M_GOT, TBinkpCmd::M_SKIP});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Command, static_cast<uint8_t>(TBinkpCmd::M_GOT));
    s.Peer.Send(TBinkpCmd::M_EOB, "");
    ASSERT_TRUE(s.Ours.WaitDone());
    // Read after WaitDone, when the protocol thread no longer touches the map.
    EXPECT_EQ(s.Ours.Received["kept.pkt"], "abc");
}

// Each M_GET makes us offer the file again from its offset; one that never moves on would keep
// the sender busy for ever.
TEST_F(BinkpHostileCallerTest, AReceiverAskingForTheSameOffsetAgainAndAgainEndsTheSession) {
    const std::string data(20000, 'd');
    // One line repeats an offset within the file, the other its very start; neither makes progress
    // after the first time.
    const char* const getLines[] = {"ours.bin 20000 1700000000 100", "ours.bin 20000 1700000000 0"};
    for (const char* getLine : getLines) {
        SCOPED_TRACE(getLine);
        TCallerSession s;
        s.Ours.ToSend = {{"ours.bin", data, FileTime}};
        s.Login();
        int offers = 0;
        // The cap of 100 ends the test even if the sender goes on for ever; the check on offers
        // then fails.
        for (int i = 0; i < 100; ++i) {
            auto frame = ReadUntilAny(s.Peer, {TBinkpCmd::M_FILE, TBinkpCmd::M_ERR}, std::chrono::seconds(5));
            if (!frame || frame->Command == static_cast<uint8_t>(TBinkpCmd::M_ERR)) break;
            ++offers;
            s.Peer.Send(TBinkpCmd::M_GET, getLine);
        }
        // Leaves room for some repeats: the test asks that there is a limit, not what it is
        // exactly.
        EXPECT_LE(offers, 30) << "the sender answered every M_GET";
        EXPECT_TRUE(Saw(s.Peer, TBinkpCmd::M_ERR));
        ASSERT_TRUE(s.Ours.WaitDone());
        EXPECT_EQ(s.Ours.Protocol->Result, TProtocolResult::FatalError);
        // However many times the file was offered, the engine hears of it once, at the end.
        ASSERT_EQ(s.Ours.SendResults.size(), 1u);
        EXPECT_EQ(s.Ours.SendResults[0].second, TSendDisposition::Aborted);
    }
}

TEST_F(BinkpHostileCallerTest, AReceiverThatResumesFurtherEachTimeIsServed) {
    TCallerSession s;
    s.Ours.ToSend = {{"ours.bin", std::string(20000, 'd'), FileTime}};
    s.Login();
    // Asks 19 times, from 1000 to 19000, each time 1000 bytes further on. A limit on repeated
    // requests must not count these, since each one makes progress.
    for (int offset = 1000; offset <= 19000; offset += 1000) {
        ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_FILE)) << offset;
        s.Peer.Send(TBinkpCmd::M_GET, "ours.bin 20000 1700000000 " + std::to_string(offset));
    }
    // The offer that answers the last M_GET must be read before M_GOT confirms the file.
    ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_FILE));
    s.Peer.Send(TBinkpCmd::M_GOT, "ours.bin 20000 1700000000");
    s.Peer.Send(TBinkpCmd::M_EOB, "");
    ASSERT_TRUE(s.Ours.WaitDone());
    EXPECT_EQ(s.Ours.Protocol->Result, TProtocolResult::Ok) << ErrBodies(s.Peer);
    ASSERT_EQ(s.Ours.SendResults.size(), 1u);
    EXPECT_EQ(s.Ours.SendResults[0].second, TSendDisposition::Sent);
}

// Whenever we end a session, the peer is told why and our own log says the same.
TEST_F(BinkpEndsTest, EveryEndOfOursTellsThePeerWhyAndLogsIt) {
    // The caller flag gives the role of the protocol under test; the script plays the opposite
    // one. An empty setup leaves the fixture's defaults.
    struct TCase {
        const char* what;
        bool caller;
        std::function<void(TBinkpUnderTest&)> setup;
        std::function<void(TScriptedBinkpPeer&)> script;
        const char* error;
    };
    // Used when our side calls, so the peer answers. It waits for our M_PWD before M_OK, so the
    // login is finished in the proper order.
    auto callerLogin = [](TScriptedBinkpPeer& peer) {
        peer.Send(TBinkpCmd::M_NUL, "OPT NR");
        peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
        (void)peer.ReadUntil(TBinkpCmd::M_PWD);
        peer.Send(TBinkpCmd::M_OK, "non-secure");
    };
    // Used when our side answers: the peer gives its addresses and password and waits for M_OK, so
    // what a script sends next belongs to the transfer.
    auto answererLogin = [](TScriptedBinkpPeer& peer) {
        peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
        peer.Send(TBinkpCmd::M_PWD, "-");
        (void)peer.ReadUntil(TBinkpCmd::M_OK);
    };
    auto sendsOurs = [](TBinkpUnderTest& ours) {
        // The size of 300 returns in the M_GET and M_GOT lines of the scripts and in the expected
        // error texts.
        ours.ToSend = {{"ours.bin", std::string(300, 'o'), FileTime}};
    };
    // Each error text follows from its script: the challenge "abc" has 3 characters, and position
    // 99999 lies past a file of 300 bytes. Where only the name differs, size and time are kept
    // equal, so the mismatch can come from the name alone.
    const TCase cases[] = {
        {"bad challenge",
         true,
         {},
         [](TScriptedBinkpPeer& peer) { peer.Send(TBinkpCmd::M_NUL, "OPT CRAM-MD5-abc"); },
         "Invalid length of challenge string (3 chars)"},
        {"position past the size", true, sendsOurs,
         [&](TScriptedBinkpPeer& peer) {
             callerLogin(peer);
             (void)peer.ReadUntil(TBinkpCmd::M_FILE);
             peer.Send(TBinkpCmd::M_GET, "ours.bin 300 1700000000 99999");
         },
         "Invalid file position value: 99999"},
        {"plain password with a link key", false,
         [](TBinkpUnderTest& ours) { ours.Events.Key = KeyBytes("0123456789abcdef"); },
         [](TScriptedBinkpPeer& peer) {
             peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
             peer.Send(TBinkpCmd::M_PWD, "secret");
         },
         "Encryption required"},
        {"M_GOT for another file", true, sendsOurs,
         [&](TScriptedBinkpPeer& peer) {
             callerLogin(peer);
             (void)peer.ReadUntil(TBinkpCmd::M_FILE);
             peer.Send(TBinkpCmd::M_GOT, "other.bin 300 1700000000");
         },
         "File names mismatch: other.bin / ours.bin 300 1700000000"},
        {"M_SKIP for another file", true, sendsOurs,
         [&](TScriptedBinkpPeer& peer) {
             callerLogin(peer);
             (void)peer.ReadUntil(TBinkpCmd::M_FILE);
             peer.Send(TBinkpCmd::M_SKIP, "other.bin 300 1700000000");
         },
         "File names mismatch: other.bin / ours.bin 300 1700000000"},
        {"data past the announced size",
         false,
         {},
         [&](TScriptedBinkpPeer& peer) {
             answererLogin(peer);
             peer.Send(TBinkpCmd::M_FILE, "short.bin 3 1700000000 0");
             // Six bytes in one frame for a file announced with 3: the frame itself crosses the
             // end.
             peer.SendData("abcdef");
         },
         "Data past the end of short.bin"},
        {"the receiver asks to end", false,
         [](TBinkpUnderTest& ours) { ours.AcceptAnswer = TAcceptAnswer::Disconnect; },
         [&](TScriptedBinkpPeer& peer) {
             answererLogin(peer);
             peer.Send(TBinkpCmd::M_FILE, "ended.bin 3 1700000000 0");
         },
         "Ending the session on ended.bin"},
        {"addresses refused with another answer", false,
         [](TBinkpUnderTest& ours) { ours.Events.AddressAnswer = "\x02"; },
         [](TScriptedBinkpPeer& peer) { peer.Send(TBinkpCmd::M_ADR, "2:5020/1"); },
         "Addresses not accepted: 2:5020/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBinkpUnderTest ours(c.caller);
        TScriptedBinkpPeer peer(ours.Line.Peer.get());
        // Calling an empty std::function throws, so cases without a setup are skipped. The setup
        // must run before Start, after which the protocol thread uses these fields.
        if (c.setup) c.setup(ours);
        ours.Start();
        c.script(peer);
        // The script may have read the M_ERR already while it waited for another command, so the
        // frames seen so far count too.
        auto err = SawOrComes(peer, TBinkpCmd::M_ERR);
        EXPECT_TRUE(err) << "the peer was not told";
        ASSERT_TRUE(ours.WaitDone());
        EXPECT_EQ(ours.Protocol->Result, TProtocolResult::FatalError);
        // Looks for the text anywhere in the messages, so words around it do not matter.
        EXPECT_NE(ErrBodies(peer).find(c.error), std::string::npos) << ErrBodies(peer);
        EXPECT_NE(ours.Events.AllText().find(c.error), std::string::npos) << ours.Events.AllText();
    }
}

// A file that can no longer be read, positioned or written ends the session: the peer is told
// which file, and the engine hears of it once, as a file error.
TEST_F(BinkpEndsTest, AFailingFileEndsTheSessionAsAFileError) {
    // These two stand for no limit, so that each case below fails on one thing only: the bytes or
    // the seeks.
    constexpr uint64_t Unlimited = std::numeric_limits<uint64_t>::max() / 2;
    constexpr uint32_t AnySeek = std::numeric_limits<uint32_t>::max();
    auto callerLogin = [](TScriptedBinkpPeer& peer) {
        peer.Send(TBinkpCmd::M_NUL, "OPT NR");
        peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
        (void)peer.ReadUntil(TBinkpCmd::M_PWD);
        peer.Send(TBinkpCmd::M_OK, "non-secure");
    };
    // Three frames of 1000 bytes make up exactly the announced 3000, so an error cannot come from
    // a wrong amount of data.
    auto offersTheirs = [](TScriptedBinkpPeer& peer) {
        peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
        peer.Send(TBinkpCmd::M_PWD, "-");
        (void)peer.ReadUntil(TBinkpCmd::M_OK);
        peer.Send(TBinkpCmd::M_FILE, "theirs.bin 3000 1700000000 0");
        for (int i = 0; i < 3; ++i) peer.SendData(std::string(1000, 't'));
    };
    // Sending also sets the role: our side calls when it sends and answers when it receives.
    struct TCase {
        const char* What;
        bool Sending;
        uint64_t Budget;
        uint32_t Seeks;
        std::function<void(TScriptedBinkpPeer&)> Script;
        const char* Error;
    };
    // The limits are placed against the sizes: 40000 lies within our 100000 bytes, and 1500 falls
    // in the middle of the second 1000-byte frame. The seek case needs an M_GET with an offset
    // other than 0, as that is what makes the sender move in its file.
    const TCase cases[] = {
        {"the first read fails", true, 0, AnySeek, callerLogin, "Read error on ours.bin"},
        {"a read within the file fails", true, 40000, AnySeek, callerLogin, "Read error on ours.bin"},
        {"the seek to the offset of an M_GET fails", true, Unlimited, 0,
         [&](TScriptedBinkpPeer& peer) {
             callerLogin(peer);
             (void)peer.ReadUntil(TBinkpCmd::M_FILE);
             peer.Send(TBinkpCmd::M_GET, "ours.bin 100000 1700000000 1000");
         },
         "Read error on ours.bin"},
        {"the first write fails", false, 0, AnySeek, offersTheirs, "Write error on theirs.bin"},
        {"a write within the file is short", false, 1500, AnySeek, offersTheirs, "Write error on theirs.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TBinkpUnderTest ours(c.Sending);
        TScriptedBinkpPeer peer(ours.Line.Peer.get());
        // Replaces the plain memory streams before Start, so the file callbacks build the failing
        // stream for the named file.
        ours.MakeStream = FailingFile(c.Sending ? "ours.bin" : "theirs.bin", c.Budget, c.Seeks);
        if (c.Sending) ours.ToSend = {{"ours.bin", std::string(100000, 'o'), FileTime}};
        ours.Start();
        c.Script(peer);
        EXPECT_TRUE(SawOrComes(peer, TBinkpCmd::M_ERR)) << "the peer was not told";
        ASSERT_TRUE(ours.WaitDone());
        EXPECT_EQ(ours.Protocol->Result, TProtocolResult::FatalError);
        EXPECT_NE(ErrBodies(peer).find(c.Error), std::string::npos) << ErrBodies(peer);
        if (c.Sending) {
            using TSent = std::pair<std::string, TSendDisposition>;
            // Comparing the whole list also proves the count: a second report for the same file
            // would fail here.
            EXPECT_EQ(ours.SendResults, (std::vector<TSent>{{"ours.bin", TSendDisposition::ReadError}}));
        } else {
            using TReceived = std::pair<std::string, TReceiveDisposition>;
            EXPECT_EQ(ours.ReceiveResults,
                      (std::vector<TReceived>{{"theirs.bin", TReceiveDisposition::WriteError}}));
        }
    }
}

// M_BSY must be understood at each stage, from before any login to the middle of a transfer, and
// give RemoteBusy, not an error.
TEST_F(BinkpEndsTest, AnMBsyIsTheRemoteBeingBusy) {
    struct TCase {
        const char* what;
        bool caller;
        std::function<void(TScriptedBinkpPeer&)> before;
    };
    // The stages are set by what runs before the M_BSY: nothing at all, a login up to our
    // password, addresses alone, or a full login up to our M_OK.
    const TCase cases[] = {
        {"answerer busy at once", true, {}},
        {"answerer busy after our password", true,
         [](TScriptedBinkpPeer& peer) {
             peer.Send(TBinkpCmd::M_NUL, "OPT NR");
             peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
             (void)peer.ReadUntil(TBinkpCmd::M_PWD);
         }},
        {"caller busy before its password", false,
         [](TScriptedBinkpPeer& peer) { peer.Send(TBinkpCmd::M_ADR, "2:5020/1"); }},
        {"busy during the transfer", false,
         [](TScriptedBinkpPeer& peer) {
             peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
             peer.Send(TBinkpCmd::M_PWD, "-");
             (void)peer.ReadUntil(TBinkpCmd::M_OK);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBinkpUnderTest ours(c.caller);
        TScriptedBinkpPeer peer(ours.Line.Peer.get());
        ours.Start();
        if (c.before) c.before(peer);
        peer.Send(TBinkpCmd::M_BSY, "Too many servers are running");
        ASSERT_TRUE(ours.WaitDone());
        EXPECT_EQ(ours.Protocol->Result, TProtocolResult::RemoteBusy);
        // The busy message must not pass as an unknown frame at a stage where it is less expected.
        EXPECT_FALSE(ours.Events.Has(TProtocolEvent::UnrecognisedFrame));
        EXPECT_NE(ours.Events.AllText().find("Too many servers are running"), std::string::npos);
        // Reads until nothing comes for 200 ms, so that Seen holds all that our side sent. Without
        // this the check below could pass just because an error frame was still unread.
        while (peer.Read(std::chrono::milliseconds(200))) {
        }
        EXPECT_FALSE(HasErrStarting(peer, "Unrecognized")) << ErrBodies(peer);
    }
}

} // namespace
