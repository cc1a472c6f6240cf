// The remote's identity on a line outside any handshake: address lists, M_NUL lines, the
// clock texts, traffic announcements and the answers to the calling BinkP session's address
// check.

#include "engine/remote/RemoteIdentity.h"

#include <sys/resource.h>

#include "config/records/EventRecs.h"
#include "core/text/Format.h"
#include "engine/events/ActiveEvents.h"
#include "engine/remote/ProtocolAnswers.h"
#include "engine/remote/Traffic.h"
#include "platform/DescriptorLimit.h"
#include "protocols/binkp/BinkP.h"
#include "tests/engine/EmsiLineFixture.h"
#include "tests/support/OpenDescriptors.h"

namespace {

TEST(RemoteClock, Rfc822TimeIsTheFieldsMinusTheOffset) {
    // 11:30 at +0300 is 08:30 UTC.
    TSystemTime utc{2026, 12, 0, 14, 8, 30, 0, 0};
    // The offset is local time minus UTC, so it is subtracted from the fields; the -0300 case
    // below therefore moves the other way, from 11:30 to 14:30 UTC.
    EXPECT_EQ(Rfc822ToUtc("Sun, 14 Dec 2026 11:30:00 +0300"), SysTimeToUnix(utc));
    TSystemTime west{2026, 12, 0, 14, 14, 30, 0, 0};
    EXPECT_EQ(Rfc822ToUtc("Sun, 14 Dec 2026 11:30:00 -0300"), SysTimeToUnix(west));
    // An unknown month makes the conversion fail and hands the offending text back through the
    // optional second argument, which the other calls leave out.
    std::string month;
    EXPECT_FALSE(Rfc822ToUtc("Sun, 14 Dez 2026 11:30:00 +0300", &month));
    EXPECT_EQ(month, "Dez");
    EXPECT_FALSE(Rfc822ToUtc("14 Dec 2026 11:30:00"));
}

// Total and Line are the values expected after the call, for failed parses too.
struct TrafficCase {
    const char* Text;
    bool Hex;
    bool Parses;
    uint64_t Total;
    const char* Line;
};

TEST(RemoteTraffic, Announcements) {
    // The two numbers are mail bytes and file bytes, and the total is their sum: hex 1a is 26,
    // 2b00 is 11,008, together 0x2b1a. "0 0" parses and sets the total to 0 but leaves the line
    // text alone. "10000000000000000" in hex is 2^64, one more than a uint64_t holds, so it is
    // rejected like a sign, a letter or a missing second number.
    const TrafficCase cases[] = {
        {"1a 2b00", true, true, 0x2b1a, "Remote has 26b of mail and 11,008b of files for us"},
        {"1000 2000000", false, true, 2001000, "Remote has 1,000b of mail and 2,000,000b of files for us"},
        {"0 0", false, true, 0, "kept"},
        // 2 GiB and more, in either form, as a station holding that much announces it.
        {"80000000 100000000", true, true, 0x180000000,
         "Remote has 2,147,483,648b of mail and 4,294,967,296b of files for us"},
        {"0 5000000000", false, true, 5000000000, "Remote has 0b of mail and 5,000,000,000b of files for us"},
        {"-1 0", true, false, 7, "kept"},
        {"10000000000000000 0", true, false, 7, "kept"},
        {"12 x", false, false, 7, "kept"},
        {"12", false, false, 7, "kept"},
    };
    for (const auto& c : cases) {
        // Both outputs start from marker values, so a rejected text that still wrote to one of
        // them would show up as something other than 7 or "kept".
        uint64_t total = 7;
        std::string line = "kept";
        EXPECT_EQ(ParseTrafficAnnouncement(c.Text, c.Hex, total, line), c.Parses) << c.Text;
        EXPECT_EQ(total, c.Total) << c.Text;
        EXPECT_EQ(line, c.Line) << c.Text;
    }
}

class RemoteIdentityTest : public EmsiLineTest {
protected:
    // Opens a line on a memory port and remembers it in line_. A further call overwrites that
    // pointer, so tests that need several lines pass the old one to EndLine first.
    TMailerThread& Line(bool calling = false) {
        line_ = EmsiLine(std::make_unique<TMemoryPort>(), calling);
        return *line_;
    }
    // Needs an earlier Line(), since line_ is dereferenced unchecked. The flush comes first so
    // that the text read back includes what the line logged last.
    std::string Logged() {
        line_->FlushLineLog();
        return Log(*line_);
    }
    TMailerThread* line_ = nullptr;
};

TEST_F(RemoteIdentityTest, InvalidAkaItemsAreLoggedEscapedOnceTheDetailsAre) {
    TMailerThread& line = Line();
    ParseRemoteAkas(line, "2:5020/1 bad\x1b[2J 2:5020/3");
    EXPECT_EQ(line.Session().RemoteAddrs->AddrsToStr(), "2:5020/1 2:5020/3");
    // Parsing drops the bad item from the list at once but does not report it; the report comes
    // with LogRemoteInfo.
    EXPECT_FALSE(Holds(Logged(), "Invalid (unparsed)"));
    LogRemoteInfo(line);
    std::string log = Logged();
    EXPECT_TRUE(Holds(log, "Invalid (unparsed) address \"bad\\x1B[2J\" - removed from AKA list")) << log;
    EXPECT_TRUE(Holds(log, "Remote presented the following list that has invalid address(es)"));
    EXPECT_FALSE(Holds(log, "\x1b"));
}

TEST_F(RemoteIdentityTest, NulLinesFillTheDetails) {
    TMailerThread& line = Line();
    // Underscores in the SYS and ZYZ values come out as spaces in the display strings.
    HandleRemoteNul(line, "SYS Remote_station");
    HandleRemoteNul(line, "ZYZ Remote_sysop");
    HandleRemoteNul(line, "TIME Sun, 14 Dec 2026 11:30:00 +0300");
    HandleRemoteNul(line, "FREQ");
    HandleRemoteNul(line, "OPT CRAM-MD5-1234\x07");
    EXPECT_EQ(line.DisplayString(TDisplayString::RemoteStation), "Remote station");
    EXPECT_EQ(line.DisplayString(TDisplayString::RemoteSysop), "Remote sysop");
    EXPECT_TRUE(line.Session().Remote.RemoteAnnouncedFreq);
    EXPECT_TRUE(line.Session().Remote.RemoteClockOffset.has_value());
    std::string log = Logged();
    EXPECT_TRUE(Holds(log, "     M_NUL : OPT CRAM-MD5-1234\\x07")) << log;
}

// A caller's M_NUL lines reach the line log as UTF-8 text: its own UTF-8 stays, a C1 control
// and bytes of another charset are escaped.
TEST_F(RemoteIdentityTest, EightBitBytesOfNulLinesReachTheLogAsText) {
    TMailerThread& line = Line();
    // These are three two-byte UTF-8 characters. Their second bytes 0x9F and 0x80 lie in the C1
    // range but must stay, because they complete valid sequences.
    HandleRemoteNul(line, "X-NOTE \xD0\x9F\xD1\x80\xD0\xB8");
    // The literal is split because a hex escape takes as many hex digits as follow: unsplit, the 2
    // would be read as part of \x9B.
    HandleRemoteNul(line, "X-CSI \x9B"
                          "2J");
    // None of these bytes forms valid UTF-8: 0x92 and 0xA5 are continuation bytes without a lead,
    // 0xE1 is followed by another lead byte, and 0xE2 ends the text.
    HandleRemoteNul(line, "X-866 \x92\xA5\xE1\xE2");
    std::string log = Logged();
    EXPECT_TRUE(Holds(log, "M_NUL : X-NOTE \xD0\x9F\xD1\x80\xD0\xB8")) << log;
    EXPECT_TRUE(Holds(log, "M_NUL : X-CSI \\x9B2J")) << log;
    EXPECT_TRUE(Holds(log, "M_NUL : X-866 \\x92\\xA5\\xE1\\xE2")) << log;
    EXPECT_FALSE(Holds(log, "\x9B"));
}

TEST_F(RemoteIdentityTest, ASynchRemoteWithoutPasswordLeavesTheClock) {
    // The remote is made the clock source and sends a TIME line, but no password is set up for it.
    // The password check still passes, so its success alone must not be enough to set the clock.
    UpdateMemVorIni([](TMemVorIni& ini) { ini.Synch = *ParseFidoAddr(RemoteAddress); });
    TMailerThread& line = Line();
    HandleRemoteNul(line, "TIME Sun, 14 Dec 2026 11:30:00 +0300");
    ParseRemoteAkas(line, RemoteAddress);
    EXPECT_TRUE(CheckSessionPassword(line));
    EXPECT_FALSE(ClockSetTo);
}

TEST_F(RemoteIdentityTest, FreqStateFollowsTheAnnouncement) {
    TMailerThread& line = Line();
    auto binkp = CreateBinkP(*line.Port());
    // EventText carries the answer back, so it is cleared before each question to keep an earlier
    // answer from passing for a new one.
    auto ask = [&] {
        binkp->EventText.clear();
        EXPECT_TRUE(AnswerProtocolEvent(line, *binkp, TProtocolEvent::FreqState));
        return binkp->EventText;
    };
    EXPECT_EQ(ask(), "b");
    line.Session().Remote.RemoteAnnouncedFreq = true;
    EXPECT_EQ(ask(), "a");
    line.Session().Remote.RequestFileReceived = true;
    EXPECT_EQ(ask(), "c");
    // The answer for a received request file is given once: asking again without any change by the
    // test yields "b", not "c" or "a".
    EXPECT_EQ(ask(), "b");
}

// binkd's M_ADR arrives as one frame of at most 32767 bytes: as many distinct addresses as it holds.
TEST_F(RemoteIdentityTest, AHugeAddressFrameTakesBusyFlagsForTheFirstAddressesOnly) {
    // Returns how many descriptors one accepted session adds. The idle count is taken before the
    // line is opened, so the line's own descriptors are part of the result.
    auto descriptorsFor = [this](const std::string& list) {
        const int idle = OpenDescriptors();
        TMailerThread& line = Line();
        auto binkp = CreateBinkP(*line.Port());
        binkp->EventText = list;
        EXPECT_TRUE(AnswerProtocolEvent(line, *binkp, TProtocolEvent::CheckAddressList));
        EXPECT_EQ(binkp->EventText, "");
        EXPECT_TRUE(CheckRemoteSession(line, binkp.get())) << Logged();
        return OpenDescriptors() - idle;
    };
    const int oneAka = descriptorsFor(RemoteAddress);
    // The second list starts with the same address, so the first line has to be gone before that
    // address is presented again.
    EndLine(line_);
    std::string list = RemoteAddress;
    // Numbering by net and node keeps the addresses distinct: 999 gives 2:1/999 and 1000 gives
    // 2:2/0. The loop stops just past 32000 bytes, still within one frame.
    for (int node = 1; list.size() < 32000; ++node) list += Format(" 2:%d/%d", 1 + node / 1000, node % 1000);
    // Comparing with the one-address session cancels out what a line opens regardless of its
    // address list.
    EXPECT_LE(descriptorsFor(list), oneAka + MaxRemoteAkas);
    EXPECT_EQ(line_->Session().RemoteAddrs->Count(), MaxRemoteAkas);
    EXPECT_TRUE(Holds(Logged(), "dropped from AKA list")) << Logged();
}

TEST_F(RemoteIdentityTest, BusyFlagsLeaveTheDescriptorReserveFreeAndKeepTheFirstAddresses) {
    TMailerThread& line = Line();
    std::string list = RemoteAddress;
    for (int node = 100; node < 120; ++node) list += Format(" 2:5020/%d", node);
    ParseRemoteAkas(line, list);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Only the soft limit is lowered, so it can be raised again to the saved value without
    // privileges.
    rlimit low = saved;
    // Room beyond the reserve for four flags, each of which keeps two files open.
    low.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + BusyFlagDescriptorReserve + 9);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool locked = BusyLockRemoteAkas(line);
    const int freeAfter = plat::FreeDescriptors();
    // The limit is restored before the expectations, because reading the log needs descriptors
    // too. Nothing between the two setrlimit calls may leave the test early, or the low limit
    // would stay for the rest of the process.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(locked);
    EXPECT_GE(freeAfter, BusyFlagDescriptorReserve);
    const TFidoAddrColl& kept = *line.Session().RemoteAddrs;
    // Nine descriptors above the reserve pay for four flags of two files; the range allows one
    // flag either way. Of the 21 addresses presented, the first must survive and the last,
    // 2:5020/119, must go.
    EXPECT_GE(kept.Count(), 3);
    EXPECT_LE(kept.Count(), 5);
    EXPECT_EQ(FidoAddrStr(kept.Addr(0)), RemoteAddress);
    EXPECT_TRUE(
        Holds(Logged(), "Too few descriptors free for the busy flag of 2:5020/119 - removed from AKA list"))
        << Logged();
}

// Answer is what EventText must hold afterwards: empty for acceptance, otherwise a string of one
// result code.
struct AddressCheckCase {
    const char* Name;
    const char* Presented;
    const char* Password;
    std::string Answer;
};

TEST_F(RemoteIdentityTest, CallingAddressCheckAnswers) {
    // The called node has to be among the presented addresses, so a valid list without it is
    // refused just like one with no address at all. In the last case 2:5020/7 has a password
    // differing from the called node's, which fails the check although the called node is present.
    const AddressCheckCase cases[] = {
        {"Accepted", "2:5020/1 2:5020/7", "secret", ""},
        {"CalledMissing", "2:5020/7", "secret", std::string(1, CheckRefused)},
        {"NoAddress", "junk", "secret", std::string(1, CheckRefused)},
        {"PasswordFails", "2:5020/1 2:5020/7", "other", std::string(1, CheckBadPassword)},
    };
    for (const auto& c : cases) {
        TMailerThread& line = Line(true);
        // The called node's password is ours for it; 2:5020/7 holds one of its own.
        AddPassword(RemoteAddress, "secret");
        AddPassword("2:5020/7", c.Password);
        auto binkp = CreateBinkP(*line.Port());
        binkp->EventText = c.Presented;
        EXPECT_TRUE(AnswerProtocolEvent(line, *binkp, TProtocolEvent::CheckAddressList));
        EXPECT_EQ(binkp->EventText, c.Answer) << c.Name;
        // The session was created on the line's port, so it is destroyed before the line is ended.
        binkp.reset();
        EndLine(line_);
        TCfgLock lock;
        // An empty collection replaces the passwords so that the next case does not meet the
        // entries added by this one.
        Cfg().Passwords = std::make_unique<TPasswordColl>();
    }
}

// A permanent event of the daemon carrying one atom.
class RemoteAtomsTest : public RemoteIdentityTest {
protected:
    void TearDown() override {
        ActiveEvents().Clear();
        RemoteIdentityTest::TearDown();
    }
    // Replaces the configured events with one holding this atom, so a second call would discard
    // the first atom.
    void Atom(std::unique_ptr<TEventAtom> atom) {
        {
            TCfgLock lock;
            auto event = std::make_unique<TEventContainer>();
            event->Id = 1;
            // This schedule matches every minute, so the result does not depend on when the test
            // runs.
            event->Cron = "* * * * *";
            event->Permanent = true;
            event->Atoms->Add(std::move(atom));
            Cfg().Events = std::make_unique<TEventColl>();
            Cfg().Events->Add(std::move(event));
            Cfg().IpEvtIds = std::make_unique<TIpEvtIds>();
            // The id must equal the event's Id above, as it is what ties the event to the TCP/IP
            // lines.
            Cfg().IpEvtIds->Ids = {1};
        }
        // Runs after the block has released the configuration lock and the new collections are in
        // place.
        ActiveEvents().Rebuild(CurrentMinute(SystemWallClock()));
    }
};

TEST_F(RemoteAtomsTest, AcceptNodesRequiredRestrictsTheAnsweringSide) {
    auto atom = std::make_unique<TEvParString>();
    atom->Typ = AtomAcceptNodesRequired;
    atom->S = "2:5020/*";
    Atom(std::move(atom));
    TMailerThread& line = Line();
    ParseRemoteAkas(line, "2:463/1");
    EXPECT_FALSE(line.Session().RemoteAddrs);
    EXPECT_TRUE(Holds(Logged(), "Address restriction applied"));
    // One matching address is enough: 2:463/1 is still outside the mask, but 2:5020/9 lets the
    // list through.
    ParseRemoteAkas(line, "2:463/1 2:5020/9");
    EXPECT_TRUE(line.Session().RemoteAddrs);
}

TEST_F(RemoteAtomsTest, AnEventPasswordComesBeforeTheConfiguredOne) {
    auto atom = std::make_unique<TEvParDStr>();
    atom->Typ = AtomPasswordNodes;
    atom->S1 = "2:5020/1 2:5020/2";
    atom->S2 = "fromevent";
    Atom(std::move(atom));
    // 2:5020/2 now has a password from both sources, so the result shows which one wins; 2:5020/3
    // has neither and gets an empty password.
    AddPassword("2:5020/2", "configured");
    TMailerThread& line = Line();
    EXPECT_EQ(GetSessionPassword(line, *ParseFidoAddr("2:5020/2")), "fromevent");
    EXPECT_EQ(GetSessionPassword(line, *ParseFidoAddr("2:5020/3")), "");
}

} // namespace
