// The EMSI states of a line against a scripted remote on a memory port: the flows of both
// roles, the password checks and the clock.

#include "core/text/Format.h"
#include "core/text/TimeUtil.h"
#include "engine/remote/RemoteIdentity.h"
#include "tests/engine/EmsiLineFixture.h"
#include "tests/support/OpenDescriptors.h"

namespace {

using enum TMailerState;

constexpr const char* Ack = "**EMSI_ACKA490\r";

// The line owns the port after EmsiLine, so port_ and line_ are plain pointers, and a second Run
// in one test replaces both.
class EmsiFlowTest : public EmsiLineTest {
protected:
    // Runs one session: the remote's packet (and, when this side sends, its ACK) arrives at once.
    TMailerState Run(bool calling, const TEmsiOutData& remote) {
        auto port = std::make_unique<TMemoryPort>();
        port_ = port.get();
        line_ = EmsiLine(std::move(port), calling);
        // The order follows the role. A caller sends its packet first, so the ACK for it comes
        // ahead of the remote's packet; an answering line reads the remote's packet before it
        // sends its own.
        port_->Feed(calling ? std::string(Ack) + Packet(remote) : Packet(remote) + Ack);
        return StepToEnd(*line_);
    }
    // Everything this side wrote.
    std::string Sent() { return port_->TakeOutput(); }

    TMemoryPort* port_ = nullptr;
    TMailerThread* line_ = nullptr;
};

struct PasswordCase {
    const char* Name;
    const char* Configured;
    const char* Presented;
    bool Passes;
    const char* Logged;
};

class EmsiPasswords : public EmsiFlowTest,
                      public ::testing::WithParamInterface<std::tuple<bool, PasswordCase>> {};

TEST_P(EmsiPasswords, AreCheckedInBothRoles) {
    const auto& [calling, c] = GetParam();
    // An empty Configured means no entry in the password list at all, not an entry with an empty
    // password.
    if (*c.Configured) AddPassword(RemoteAddress, c.Configured);
    TMailerState end = Run(calling, RemoteData(c.Presented));
    std::string log = Log(*line_);
    EXPECT_TRUE(Holds(log, c.Logged)) << log;
    if (c.Passes) {
        EXPECT_EQ(end, msStartWZ) << log;
        EXPECT_FALSE(Holds(log, "Password security violation"));
    } else {
        EXPECT_EQ(end, msSE_SessionAborted) << log;
        EXPECT_TRUE(Holds(log, "Password security violation - disconnecting")) << log;
    }
    // No password reaches the log.
    for (const char* secret : {c.Configured, c.Presented}) {
        // An empty string is part of any text, so the search makes sense for non-empty passwords
        // only.
        if (*secret) {
            EXPECT_FALSE(Holds(log, secret)) << log;
        }
    }
}

// Two roles times five cases give ten tests. A password offered where none is configured is logged
// but does not stop the session, while a missing one fails just like a wrong one.
INSTANTIATE_TEST_SUITE_P(
    Roles, EmsiPasswords,
    ::testing::Combine(
        ::testing::Bool(),
        ::testing::Values(
            PasswordCase{"Right", "secret", "secret", true, "Password-protected session (auth=plain)"},
            PasswordCase{"CaseIgnored", "secret", "SeCrEt", true, "Password-protected session"},
            PasswordCase{"Wrong", "secret", "guess", false,
                         "Remote presented \"***\" when \"***\" required for 2:5020/1"},
            PasswordCase{"Missing", "secret", "", false,
                         "Remote presented no password when \"***\" required for 2:5020/1"},
            PasswordCase{"NoneConfigured", "", "offer", true, "Remote proposes password \"***\""})),
    [](const auto& caseInfo) {
        // The role goes in front of the case name to keep the names unique, as in CallingWrong and
        // AnsweringWrong.
        return std::string(std::get<0>(caseInfo.param) ? "Calling" : "Answering") +
               std::get<1>(caseInfo.param).Name;
    });

TEST_F(EmsiFlowTest, AnsweringSendsRequestThenItsPacketWithTheChosenProtocol) {
    AddPassword(RemoteAddress, "secret");
    ASSERT_EQ(Run(false, RemoteData("secret")), msStartWZ) << Log(*line_);
    std::string sent = Sent();
    EXPECT_EQ(sent.find("**EMSI_REQA77E\r"), 0u) << sent;
    // The ACK goes out twice, with one carriage return after the second.
    EXPECT_NE(sent.find("**EMSI_ACKA490**EMSI_ACKA490\r"), std::string::npos);
    // ZedZap: the remote offers ZAP and ZMO, ZAP comes first.
    EXPECT_NE(sent.find("{ZAP,ARC,XMA,HFR}"), std::string::npos) << sent;
    // The reply carries the password configured for this remote, so both sides can check each
    // other.
    EXPECT_NE(sent.find("{secret}"), std::string::npos);
    EXPECT_EQ(line_->Session().Wz.Chosen, TChosenProtocol::ZedZap);
    EXPECT_EQ(line_->DisplayString(TDisplayString::RemoteStation), "Remote station");
    // The version is the one set in RemoteData; the name and the last part are what
    // BuildEmsiFields puts into each packet.
    EXPECT_EQ(line_->DisplayString(TDisplayString::RemoteMailer), "Tamrel mailer/9.9/OK");
    EXPECT_TRUE(line_->Session().Remote.Protected);
}

TEST_F(EmsiFlowTest, AnsweringAfterAPasswordFailureSaysSoInItsPacket) {
    AddPassword(RemoteAddress, "secret");
    ASSERT_EQ(Run(false, RemoteData("guess")), msSE_SessionAborted);
    std::string sent = Sent();
    // The failure is told in the password field, and the packet leaves out the IDENT add-on, so
    // the refused remote does not get the station data.
    EXPECT_NE(sent.find("{BAD_PASSWORD}"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("IDENT"), std::string::npos);
}

TEST_F(EmsiFlowTest, CallingSendsInqAndOffersItsProtocols) {
    ASSERT_EQ(Run(true, RemoteData("")), msStartWZ) << Log(*line_);
    std::string sent = Sent();
    EXPECT_EQ(sent.find("**EMSI_INQC816\r**EMSI_INQC816\r**EMSI_DAT"), 0u) << sent;
    // A caller lists its protocols for the other side to choose from, where the answering line
    // above names just the chosen one.
    EXPECT_NE(sent.find("{HYD,DZA,ZAP,ZMO,ARC,XMA,HFR}"), std::string::npos) << sent;
}

TEST_F(EmsiFlowTest, CallingRefusesARemoteWithoutTheCalledAddress) {
    TEmsiOutData remote = RemoteData("");
    // The poll is for 2:5020/1, so a remote that presents 2:5020/9 alone is the wrong node, which
    // has an end state of its own.
    remote.Addresses = "2:5020/9";
    EXPECT_EQ(Run(true, remote), ms_WrongOutDial);
}

TEST_F(EmsiFlowTest, ARemoteReportingPasswordFailureEndsTheSession) {
    // No password is configured here, and an ordinary one such as "offer" would pass. This text is
    // taken as the remote's verdict on our password.
    TEmsiOutData remote = RemoteData("BAD_PASSWORD");
    ASSERT_EQ(Run(true, remote), msSE_SessionAborted);
    EXPECT_TRUE(Holds(Log(*line_), "Remote reported password failure"));
}

TEST_F(EmsiFlowTest, ABadPacketIsAnsweredWithNakAndRetried) {
    auto port = std::make_unique<TMemoryPort>();
    port_ = port.get();
    line_ = EmsiLine(std::move(port), false);
    std::string packet = Packet(RemoteData(""));
    // The asterisks, the packet name and the four length digits take 14 characters, so index 30
    // lies in the fields: the length still fits and the CRC does not.
    packet[30] ^= 1;
    port_->Feed(packet);
    // The limit of 10 steps keeps the test from hanging if the retry count does not rise.
    for (int i = 0; i < 10 && line_->Session().Emsi.RetryCount < 2; ++i) Step(*line_);
    EXPECT_EQ(line_->Session().Emsi.RetryCount, 2u);
    EXPECT_TRUE(Holds(Log(*line_), "EMSI retry"));
    // Nothing comes: the tries run out.
    EXPECT_EQ(StepToEnd(*line_), msSE_SessionAborted);
    EXPECT_TRUE(Holds(Log(*line_), "EMSI handshake failure - too many tries - disconnecting"));
}

// As many distinct addresses as one packet holds (its length has four hex digits), the first
// the remote's own.
std::string HugeAkaList(const std::string& first, size_t limit) {
    std::string list = first;
    // The size is checked before an address is added, so the list can pass the limit by one
    // address. Net 1 starts at node 0, and zone 1 cannot repeat the first address, which is in
    // zone 2.
    for (int net = 1; list.size() < limit; ++net)
        for (int node = 0; node < 1000 && list.size() < limit; ++node) list += Format(" 1:%d/%d", net, node);
    return list;
}

TEST_F(EmsiFlowTest, AHugeAkaListTakesBusyFlagsForTheFirstAddressesOnly) {
    const int idle = OpenDescriptors();
    ASSERT_EQ(Run(false, RemoteData("")), msStartWZ) << Log(*line_);
    // What a session with one address holds open is measured first, so the check below counts just
    // the extra addresses.
    const int oneAka = OpenDescriptors() - idle;
    // The first line has to end here, or its descriptors would count against the second session.
    EndLine(line_);

    TEmsiOutData remote = RemoteData("");
    remote.Addresses = HugeAkaList(RemoteAddress, 60000);
    ASSERT_EQ(Run(false, remote), msStartWZ) << Log(*line_);
    EXPECT_LE(OpenDescriptors() - idle, oneAka + MaxRemoteAkas);
    EXPECT_EQ(line_->Session().RemoteAddrs->Count(), MaxRemoteAkas);
    EXPECT_EQ(FidoAddrStr(line_->Session().RemoteMainAddr), RemoteAddress);
    const std::string log = Log(*line_);
    EXPECT_TRUE(Holds(log, Format("Remote presented more than %d addresses - ", MaxRemoteAkas))) << log;
    // The remote's own address and 1:1/0 to 1:1/62 make 64 kept addresses, so 1:1/63 is the first
    // one dropped.
    EXPECT_TRUE(Holds(log, "dropped from AKA list, the first of them 1:1/63")) << log;
}

class EmsiClockTest : public EmsiFlowTest {
protected:
    void SetUp() override {
        EmsiFlowTest::SetUp();
        // This changes Synch alone; the limit of 45 from the base SetUp stays, and the tests take
        // 30 and 50 minutes to fall on either side of it.
        UpdateMemVorIni([](TMemVorIni& ini) { ini.Synch = *ParseFidoAddr(RemoteAddress); });
    }
    TEmsiOutData Ahead(const char* password, int minutes) {
        TEmsiOutData remote = RemoteData(password);
        // EMSI carries local time, so the offset is added to the local clock: 30 minutes become
        // 1800 seconds.
        remote.LocalTime = UnixTimeLocal() + static_cast<uint32_t>(minutes * 60);
        return remote;
    }
};

TEST_F(EmsiClockTest, ASynchNodeWithoutPasswordNeverSetsTheClock) {
    ASSERT_EQ(Run(false, Ahead("", 30)), msStartWZ);
    EXPECT_FALSE(ClockSetTo);
    // Without a password the time is not even compared, so no difference is logged either.
    EXPECT_FALSE(Holds(Log(*line_), "Time difference"));
}

TEST_F(EmsiClockTest, AnAuthenticatedSynchNodeSetsTheClockWithinTheLimit) {
    AddPassword(RemoteAddress, "secret");
    ASSERT_EQ(Run(false, Ahead("secret", 30)), msStartWZ);
    ASSERT_TRUE(ClockSetTo);
    // The setter receives UTC although the packet held local time. The 5 seconds allow for the
    // time the test itself takes.
    EXPECT_NEAR(static_cast<double>(*ClockSetTo), static_cast<double>(UnixTimeUtc() + 1800), 5.0);
    EXPECT_TRUE(Holds(Log(*line_), "Local time was synchronized with 2:5020/1")) << Log(*line_);
}

TEST_F(EmsiClockTest, TooBigADifferenceKeepsTheClock) {
    AddPassword(RemoteAddress, "secret");
    ASSERT_EQ(Run(false, Ahead("secret", 50)), msStartWZ);
    EXPECT_FALSE(ClockSetTo);
    EXPECT_TRUE(Holds(Log(*line_), "Time difference with 2:5020/1 too big, synchronization failed"));
}

TEST_F(EmsiClockTest, AClockThatCannotBeSetIsLoggedAndTheSessionGoesOn) {
    // This replaces the recording setter of the fixture, and TearDown removes it in the same way.
    SetClockSetter([](uint32_t) { return false; });
    AddPassword(RemoteAddress, "secret");
    ASSERT_EQ(Run(false, Ahead("secret", 30)), msStartWZ);
    EXPECT_TRUE(Holds(Log(*line_), "Local time was NOT synchronized with 2:5020/1"));
}

} // namespace
