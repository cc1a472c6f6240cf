/*
 * Runs BinkP answerers and callers over sockets against a scripted peer and judges them by the
 * frames the peer reads, the events logged and the final result. A test sets its options first,
 * then starts the session and trades frames with it while the protocol runs beside the test.
 * WaitDone comes before the result or the received files are looked at, since until then the
 * session may still change them. The answerer tests cover login, file offers, malformed frames and
 * bounds on time and output; the caller tests cover passwords, encryption and delivery.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>

#include "core/crypto/HmacMd5.h"
#include "tests/protocols/binkp/BinkpFixture.h"
#include "tests/support/WaitFor.h"

namespace {

using BinkpAnswererTest = TBinkpTicking;
using BinkpCallerTest = TBinkpTicking;

// Thirty-two lowercase hex digits, the same form that the first test demands of the answerer's own
// challenge.
constexpr const char* Challenge = "00112233445566778899aabbccddeeff";

// The digest is taken over the converted challenge, not over its hex text, so the expected answer
// must be computed from these bytes.
std::string ChallengeBytes() {
    return KeyBytes(Challenge);
}

TEST_F(BinkpAnswererTest, OffersAFreshChallengeAndAcceptsTheLoginAfterAZeroLengthFrame) {
    TAnswererSession s;
    s.Start();
    auto opt = s.Peer.Read();
    ASSERT_TRUE(opt);
    EXPECT_EQ(opt->Body.rfind("OPT ENC-DES-CBC CRAM-MD5-", 0), 0u) << opt->Body;
    std::string challenge = opt->Body.substr(std::string("OPT ENC-DES-CBC CRAM-MD5-").size());
    EXPECT_EQ(challenge.size(), 32u);
    EXPECT_EQ(challenge.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The header has the command bit set and a length of zero, so not even a command byte follows.
    // The reader must step over it and stay in line with the frames of the login.
    s.Peer.SendBytes(std::string("\x80\x00", 2));
    s.Login();
    EXPECT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_ADR));
    ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_OK));
    EXPECT_FALSE(HasErrStarting(s.Peer, ""));
    // A second session must offer a different OPT line: with a repeated challenge, an answer given
    // in one session would also fit the next.
    TBinkpUnderTest other(false);
    TScriptedBinkpPeer otherPeer(other.Line.Peer.get());
    other.Start();
    auto otherOpt = otherPeer.Read();
    ASSERT_TRUE(otherOpt);
    EXPECT_NE(otherOpt->Body, opt->Body);
}

TEST_F(BinkpAnswererTest, ReceivesFilesWhoseNamesUseEitherEscape) {
    TAnswererSession s;
    s.Start();
    s.Login();
    ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_OK));
    // The words are name, size, time and offset. The name is escaped as \x20 here and as \20 in
    // the next offer; both stand for a blank, and our M_GOT uses the short form for either.
    s.Peer.Send(TBinkpCmd::M_FILE, "a\\x20b 3 1700000000 0");
    s.Peer.SendData("xyz");
    // The three announced bytes have already come, so this empty data frame adds nothing and must
    // not upset the session.
    s.Peer.SendData("");
    auto got = s.Peer.ReadUntil(TBinkpCmd::M_GOT);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Body, "a\\20b 3 1700000000");
    // A file of size 0 is complete as soon as it is offered: the M_GOT must come without any data
    // frame.
    s.Peer.Send(TBinkpCmd::M_FILE, "c\\20d 0 1700000000 0");
    got = s.Peer.ReadUntil(TBinkpCmd::M_GOT);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Body, "c\\20d 0 1700000000");
    s.Peer.Send(TBinkpCmd::M_EOB, "");
    ASSERT_TRUE(SawOrComes(s.Peer, TBinkpCmd::M_EOB));
    ASSERT_TRUE(s.Ours.WaitDone());
    EXPECT_EQ(s.Ours.Protocol->Result, TProtocolResult::Ok);
    EXPECT_EQ(s.Ours.Received["a b"], "xyz");
    // Looked up with count, because operator[] would create the entry and an empty file would look
    // the same as one that never arrived.
    EXPECT_EQ(s.Ours.Received.count("c d"), 1u);
}

// An M_FILE that starts past the beginning without our M_GET is asked for again from where our
// copy begins; its data never lands at the start of the file.
TEST_F(BinkpAnswererTest, AsksAgainFromItsOwnOffsetWhenAnOfferStartsElsewhere) {
    TAnswererSession s;
    s.Start();
    s.Login();
    ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_OK));
    s.Peer.Send(TBinkpCmd::M_FILE, "f 6 1700000000 3");
    auto get = s.Peer.ReadUntil(TBinkpCmd::M_GET);
    ASSERT_TRUE(get);
    // We hold nothing of the file, so the M_GET names offset 0 and not the offered 3. Only the
    // second offer, which starts at 0, is followed by data.
    EXPECT_EQ(get->Body, "f 6 1700000000 0");
    s.Peer.Send(TBinkpCmd::M_FILE, "f 6 1700000000 0");
    s.Peer.SendData("abcdef");
    ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_GOT));
    s.Peer.Send(TBinkpCmd::M_EOB, "");
    ASSERT_TRUE(SawOrComes(s.Peer, TBinkpCmd::M_EOB));
    ASSERT_TRUE(s.Ours.WaitDone());
    EXPECT_EQ(s.Ours.Received["f"], "abcdef");
}

// Each case logs in correctly and waits for M_OK before its one bad frame, so the error can only
// come from that frame. Every case has a session of its own because the error ends it.
TEST_F(BinkpAnswererTest, EndsTheSessionOnCraftedFrames) {
    // The error field holds only the beginning of the expected text, as the check compares a
    // prefix.
    struct TCase {
        const char* what;
        TBinkpCmd command;
        const char* argument;
        const char* error;
    };
    // An escape needs two hex digits: the first name has one before the blank, the second has
    // none. The address list and the password are well formed and fail only because the login has
    // already brought one of each.
    const TCase cases[] = {
        {"cut-off escape", TBinkpCmd::M_FILE, "bad\\2 3 1700000000 0",
         "Unrecognized packet M_FILE \"bad\\2 3"},
        {"bad hex escape", TBinkpCmd::M_FILE, "bad\\zz 3 1700000000 0", "Unrecognized packet M_FILE"},
        {"fifth word", TBinkpCmd::M_FILE, "name 3 1700000000 0 0", "Unrecognized packet M_FILE"},
        {"second address list", TBinkpCmd::M_ADR, "2:5020/9", "Unrecognized packet M_ADR"},
        {"second password", TBinkpCmd::M_PWD, "topsecret", "Unrecognized packet M_PWD \"***\""},
    };
    for (const auto& c : cases) {
        TAnswererSession s;
        s.Start();
        s.Login("topsecret");
        ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_OK)) << c.what;
        s.Peer.Send(c.command, c.argument);
        auto err = s.Peer.ReadUntil(TBinkpCmd::M_ERR);
        ASSERT_TRUE(err) << c.what;
        EXPECT_EQ(err->Body.rfind(c.error, 0), 0u) << c.what << ": " << err->Body;
        ASSERT_TRUE(s.Ours.WaitDone()) << c.what;
        EXPECT_EQ(s.Ours.Protocol->Result, TProtocolResult::FatalError) << c.what;
        std::string events = s.Ours.Events.AllText();
        // The first password reached the check; no echo or log line carries it.
        EXPECT_EQ(err->Body.find("topsecret"), std::string::npos) << c.what;
        // This looks for the password as an echoed M_PWD argument rather than anywhere in the log,
        // since the events of the regular check may contain it.
        EXPECT_EQ(events.find("M_PWD \"topsecret"), std::string::npos) << c.what;
    }
}

TEST_F(BinkpAnswererTest, ReadsTheLongestCommandFrameAndDropsStrayDataFrames) {
    TAnswererSession s;
    s.Start();
    // With its command byte the frame comes to 32766 bytes, just within the 32767 that a
    // fifteen-bit length can state.
    s.Peer.Send(TBinkpCmd::M_NUL, std::string(32765, 'n'));
    // No file is open at this point, so the data belongs to nothing; the login that follows must
    // still succeed.
    s.Peer.SendData("stray");
    s.Login();
    ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_OK));
    bool longLine = false;
    for (const auto& [event, text] : s.Ours.Events.Snapshot())
        if (event == TProtocolEvent::RemoteNul && text.rfind(std::string(32765, 'n'), 0) == 0)
            longLine = true;
    EXPECT_TRUE(longLine);
}

TEST_F(BinkpAnswererTest, RefusesAPlainPasswordWhenCramIsRequired) {
    TAnswererSession s;
    s.Ours.Protocol->CramRequired = true;
    s.Start();
    s.Login("secret");
    auto err = s.Peer.ReadUntil(TBinkpCmd::M_ERR);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->Body, "CRAM-MD5 authentication required");
    ASSERT_TRUE(s.Ours.WaitDone());
    // The refusal has to come before the password is looked at, so the check must never have been
    // asked for.
    EXPECT_FALSE(s.Ours.Events.Has(TProtocolEvent::CheckPassword));
}

// The line closes its port as soon as a session has ended: the M_ERR that says why a session
// failed must have left by then, or the peer sees the connection drop without a reason.
TEST_F(BinkpAnswererTest, AFailedSessionEndsOnlyOnceItsErrorHasLeft) {
    // Whether the error leaves before the port closes is a matter of timing, and a single round
    // could pass by luck.
    for (int round = 0; round < 20; ++round) {
        TAnswererSession s;
        s.Ours.Protocol->CramRequired = true;
        s.Ours.ClosePortAtEnd = true;
        // The whole login waits before the session starts, so it fails in its first steps.
        s.Login("secret");
        s.Start();
        ASSERT_TRUE(s.Ours.WaitDone()) << round;
        EXPECT_EQ(s.Ours.Protocol->Result, TProtocolResult::FatalError) << round;
        // The session is over by now, so this reads only what had been sent before the end.
        auto err = s.Peer.ReadUntil(TBinkpCmd::M_ERR, std::chrono::seconds(1));
        ASSERT_TRUE(err) << "round " << round << ": the port closed before the M_ERR left";
        EXPECT_EQ(err->Body, "CRAM-MD5 authentication required");
    }
}

// The wait for the last output is bounded by the peer: one that is gone ends it at once, one
// that stopped reading at the bound; neither holds the line.
TEST_F(BinkpAnswererTest, AFailedSessionWaitsForItsOutputOnlyWhileThePeerTakesIt) {
    TAnswererSession gone;
    gone.Ours.Protocol->CramRequired = true;
    gone.Login("secret");
    gone.Ours.Line.Peer.reset();
    gone.Start();
    // Two seconds is also the least time the deaf peer below is waited for, so ending within it
    // shows that the wait was cut short.
    ASSERT_TRUE(gone.Ours.WaitDone(std::chrono::seconds(2)))
        << "a failed session waited for a peer that is gone";

    TAnswererSession deaf;
    // The echo of a long frame out of turn, far more than the socket takes, is never read.
    const int smallest = 1;
    // The kernel raises a size of 1 to its own minimum, which is still far below the 20000 bytes
    // of the echo.
    ASSERT_EQ(::setsockopt(deaf.Ours.Line.Port->Handle(), SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest),
              0);
    deaf.Peer.Send(TBinkpCmd::M_FILE, std::string(20000, 'x'));
    // Taken before the start so that it covers the whole session, which must last at least two
    // seconds and end within ten.
    const auto start = std::chrono::steady_clock::now();
    deaf.Start();
    ASSERT_TRUE(deaf.Ours.WaitDone(std::chrono::seconds(10))) << "a failed session waited on for a deaf peer";
    EXPECT_EQ(deaf.Ours.Protocol->Result, TProtocolResult::FatalError);
    // It did wait for the output, as it would for a slow peer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(BinkpAnswererTest, WithALinkKeyEndsAPasswordSentBeforeEncryption) {
    TAnswererSession s;
    s.Ours.Events.Key = KeyBytes("0123456789abcdef");
    s.Start();
    s.Login("secret");
    auto err = s.Peer.ReadUntil(TBinkpCmd::M_ERR);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->Body, "Encryption required");
    ASSERT_TRUE(s.Ours.WaitDone());
    // With a key set, a password in clear ends the session before it is compared, even if it would
    // have been right.
    EXPECT_FALSE(s.Ours.Events.Has(TProtocolEvent::CheckPassword));
}

TEST_F(BinkpAnswererTest, APeerThatSendsOnButNeverReadsEndsItsOwnSession) {
    TAnswererSession s;
    // Delay turns every offer down, so the same file can be offered again and again without any
    // data being due.
    s.Ours.AcceptAnswer = TAcceptAnswer::Delay;
    // The smallest socket buffers: the unread replies fill the port's output after a few thousand
    // offers rather than after the many thousands that the default buffers take first.
    const int smallest = 1;
    ASSERT_EQ(::setsockopt(s.Ours.Line.Port->Handle(), SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest), 0);
    ASSERT_EQ(::setsockopt(s.Ours.Line.Peer.get(), SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest), 0);
    s.Start();
    s.Login();
    ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_OK));
    // Every offer is answered with an M_SKIP that the peer never reads.
    const std::string offer = MakeBinkpCommand(TBinkpCmd::M_FILE, "f 1 1700000000 0");
    std::string burst;
    for (int i = 0; i < 256; ++i) burst += offer;
    int fd = s.Ours.Line.Peer.get();
    // MSG_DONTWAIT keeps the test from blocking once the socket is full, and MSG_NOSIGNAL keeps a
    // closed port from killing it with SIGPIPE. What one call could not send is dropped.
    bool ended = WaitUntil(
        [&] {
            (void)::send(fd, burst.data(), burst.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            return s.Ours.WaitDone(std::chrono::milliseconds(1));
        },
        std::chrono::seconds(90));
    ASSERT_TRUE(ended);
    // Output that the peer does not take counts as a lost line, not as a protocol error.
    EXPECT_EQ(s.Ours.Protocol->Result, TProtocolResult::CarrierLost);
}

TEST_F(BinkpAnswererTest, ACallerSendingOnlyJunkFramesIsEndedAtTheAddressBound) {
    TAnswererSession s;
    s.Ours.Protocol->AddressTimeout = 1;
    s.Start();
    // M_NUL frames every tenth of a second: each renews the protocol's own timer.
    const bool ended = WaitUntil(
        [&] {
            s.Peer.Send(TBinkpCmd::M_NUL, "junk");
            // This wait is also the pause between two frames. A timer that each frame renews would
            // never run out here, so only a bound on the whole wait for addresses can end the
            // session.
            return s.Ours.WaitDone(std::chrono::milliseconds(100));
        },
        std::chrono::seconds(5));
    ASSERT_TRUE(ended);
    (void)s.Peer.ReadUntil(TBinkpCmd::M_ERR, std::chrono::milliseconds(500));
    EXPECT_TRUE(HasErrStarting(s.Peer, "No addresses in 1 seconds"));
    EXPECT_FALSE(s.Ours.Events.Has(TProtocolEvent::CheckAddressList));
}

TEST_F(BinkpAnswererTest, TheAddressBoundEndsWithTheAddresses) {
    TAnswererSession s;
    s.Ours.Protocol->AddressTimeout = 1;
    s.Start();
    s.Login();
    ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_OK));
    (void)s.Peer.ReadUntil(TBinkpCmd::M_ERR, std::chrono::milliseconds(1500));
    // The read above lasts up to 1.5 seconds, longer than the bound of one second, so a bound
    // still running after the login would have shown its error.
    EXPECT_FALSE(HasErrStarting(s.Peer, ""));
}

// The first session gets no challenge and must send the plain password once the addresses have
// come, without waiting for an M_NUL. The second gets a challenge first and must answer with the
// digest.
TEST_F(BinkpCallerTest, SendsTheCramAnswerAfterAnAddressListAlone) {
    TCallerSession s;
    // The leading blank is not part of what is sent: the M_PWD body expected below is the bare
    // word.
    s.Ours.Events.CalledPassword = " secret";
    s.Ours.Start();
    ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_ADR));
    s.Peer.Send(TBinkpCmd::M_ADR, "2:5020/1@fidonet");
    auto pwd = s.Peer.ReadUntil(TBinkpCmd::M_PWD, std::chrono::seconds(5));
    ASSERT_TRUE(pwd) << "the caller waits for a line that never comes";
    EXPECT_EQ(pwd->Body, "secret");

    TCallerSession cram;
    cram.Ours.Events.CalledPassword = " secret";
    cram.Ours.Start();
    cram.Peer.Send(TBinkpCmd::M_NUL, std::string("OPT NR CRAM-MD5-") + Challenge);
    cram.Peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
    pwd = cram.Peer.ReadUntil(TBinkpCmd::M_PWD);
    ASSERT_TRUE(pwd);
    std::string bytes = ChallengeBytes();
    EXPECT_EQ(pwd->Body, "CRAM-MD5-" + HmacMd5Hex("secret", 6, bytes.data(), static_cast<int>(bytes.size())));
    // Searches everything the peer received, not just the M_PWD frame, so the clear password may
    // not slip out in any other one.
    EXPECT_EQ(cram.Peer.Wire.find("secret"), std::string::npos);
    cram.Peer.Send(TBinkpCmd::M_OK, "secure");
    cram.Peer.Send(TBinkpCmd::M_EOB, "");
    ASSERT_TRUE(SawOrComes(cram.Peer, TBinkpCmd::M_EOB));
    ASSERT_TRUE(cram.Ours.WaitDone());
    EXPECT_EQ(cram.Ours.Protocol->Result, TProtocolResult::Ok);
    EXPECT_TRUE(cram.Ours.Events.Has(TProtocolEvent::CramUsed));
}

TEST_F(BinkpCallerTest, WithCramRequiredNeverSendsThePasswordInClear) {
    TCallerSession s;
    s.Ours.Events.CalledPassword = " secret";
    s.Ours.Protocol->CramRequired = true;
    s.Ours.Start();
    // The options name no CRAM-MD5, so the caller has no challenge to answer and must give up
    // instead of falling back to the plain password.
    s.Peer.Send(TBinkpCmd::M_NUL, "OPT NR");
    s.Peer.Send(TBinkpCmd::M_NUL, "SYS plain");
    s.Peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
    auto err = s.Peer.ReadUntil(TBinkpCmd::M_ERR);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->Body, "CRAM-MD5 authentication required");
    ASSERT_TRUE(s.Ours.WaitDone());
    EXPECT_EQ(s.Peer.Wire.find("secret"), std::string::npos);
    EXPECT_EQ(s.Ours.Protocol->Result, TProtocolResult::FatalError);
}

TEST_F(BinkpCallerTest, WithALinkKeyEndsOnAnOkWithoutEncryption) {
    TCallerSession s;
    s.Ours.Events.CalledPassword = " secret";
    s.Ours.Events.Key = KeyBytes("0123456789abcdef");
    s.Ours.Start();
    s.Peer.Send(TBinkpCmd::M_NUL, std::string("OPT ENC-DES-CBC CRAM-MD5-") + Challenge);
    s.Peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
    // The request for encryption travels as an M_ERR frame, so this one is not yet a failure. The
    // session goes on until the peer's M_OK shows that it passed over the request.
    auto enc = s.Peer.ReadUntil(TBinkpCmd::M_ERR);
    ASSERT_TRUE(enc);
    EXPECT_EQ(enc->Body.rfind("ENC DES/CBC ", 0), 0u);
    EXPECT_NE(enc->Body.find("(Encrypted session not supported)"), std::string::npos);
    s.Peer.Send(TBinkpCmd::M_OK, "secure");
    ASSERT_TRUE(s.Ours.WaitDone());
    EXPECT_EQ(s.Ours.Protocol->Result, TProtocolResult::FatalError);
}

TEST_F(BinkpCallerTest, TakesAnMGotWithTheOtherEscapeAsDelivery) {
    TCallerSession s;
    s.Ours.ToSend = {{"with blank.txt", "hello", 1700000000}};
    s.Ours.Start();
    s.Peer.Send(TBinkpCmd::M_NUL, "OPT NR");
    s.Peer.Send(TBinkpCmd::M_ADR, "2:5020/1");
    ASSERT_TRUE(s.Peer.ReadUntil(TBinkpCmd::M_PWD));
    s.Peer.Send(TBinkpCmd::M_OK, "non-secure");
    auto file = s.Peer.ReadUntil(TBinkpCmd::M_FILE);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Body, "with\\20blank.txt 5 1700000000 0");
    // The peer confirms with \x20 what we offered with \20. The names must be compared unescaped,
    // or the file would not count as delivered.
    s.Peer.Send(TBinkpCmd::M_GOT, "with\\x20blank.txt 5 1700000000");
    s.Peer.Send(TBinkpCmd::M_EOB, "");
    ASSERT_TRUE(SawOrComes(s.Peer, TBinkpCmd::M_EOB));
    ASSERT_TRUE(s.Ours.WaitDone());
    // Exactly one result per file: the end of the session must not report it a second time.
    ASSERT_EQ(s.Ours.SendResults.size(), 1u);
    EXPECT_EQ(s.Ours.SendResults[0].second, TSendDisposition::Sent);
}

} // namespace
