// The EMSI_DAT packet as built and as read: the escapes, fields and add-ons, the CRC the scanner
// checks, and the protocol choice.

#include <gtest/gtest.h>

#include "core/ftn/HandshakeScanner.h"
#include "engine/emsi/EmsiPacket.h"
#include "engine/emsi/EmsiTrace.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

// The station name mixes braces, brackets, a backslash, a high byte and a control character, and
// the location has a doubled bracket, so a round trip meets each kind of escaping. The phone is
// left unset to show what is sent in its place.
TEmsiOutData Sample() {
    TEmsiOutData d;
    d.Addresses = "2:5020/1 2:5020/1.3";
    d.Password = "Secret";
    d.Codes = EmsiCodeBit(TEmsiCode::HYD) | EmsiCodeBit(TEmsiCode::ZAP);
    d.Station = "Node {A} [x] \\ \x8f\x01";
    d.Location = "Loop]]back";
    d.Sysop = "Test A";
    d.Flags = "CM,IBN";
    d.ConnectSpeed = 115200;
    d.LocalTime = 0x677c1a2b;
    d.Answering = true;
    d.MailBytes = 0x100;
    d.FileBytes = 0x2000;
    d.DateTime = "Wed, 16 Dec 2026 23:00:00 +0000";
    d.Version = "1.0b3:22";
    return d;
}

// The whole packet as sent, through the scanner, to the fields it hands over.
std::string ThroughScanner(const std::string& fields, TEmsiSeqKind expected = TEmsiSeqKind::DAT) {
    std::string body = EmsiDatBody(fields);
    THandshakeScanner scanner;
    // The junk in front makes the scanner find the start of the packet by itself.
    scanner.Append("junk**" + body + EmsiDatCrc(body) + "\r");
    // A fatal ASSERT needs a void function, so this is an EXPECT. After a mismatch the caller goes
    // on with whatever data the scanner gives.
    EXPECT_EQ(scanner.Scan(), expected);
    return expected == TEmsiSeqKind::DAT ? scanner.TakePacketData() : std::string();
}

TEST(EmsiPacket, EscapesEverythingOutsideTheKeptRange) {
    EXPECT_EQ(EscapeEmsiString("aZ ^z|~"), "aZ ^z|~");
    // These five characters are printable but have a meaning in the packet, so they are escaped
    // too, as a backslash and two lowercase hex digits.
    EXPECT_EQ(EscapeEmsiString("{}[]\\"), "\\7b\\7d\\5b\\5d\\5c");
    EXPECT_EQ(EscapeEmsiString(std::string("\x01\x7f\xff", 3)), "\\01\\7f\\ff");
}

TEST(EmsiPacket, RoundTripKeepsEveryField) {
    TEmsiOutData out = Sample();
    std::string fields = BuildEmsiFields(out);
    TEmsiRemoteData in;
    ASSERT_TRUE(ParseEmsiFields(ThroughScanner(fields), in));
    EXPECT_EQ(in.Addresses, out.Addresses);
    EXPECT_EQ(in.Password, "Secret");
    EXPECT_EQ(in.MailerName, "Tamrel mailer");
    EXPECT_EQ(in.ProductCode, "7ff");
    EXPECT_EQ(in.Version, "1.0b3:22");
    EXPECT_EQ(in.Serial, "OK");
    EXPECT_EQ(in.Codes, out.Codes);
    // Sample sets no link codes, so N81 comes from the builder.
    EXPECT_EQ(in.LinkCodes, EmsiLinkCodeBit(TEmsiLinkCode::N81));
    // Control characters come back as "?"; everything else byte for byte.
    EXPECT_EQ(in.Ident[0], "Node {A} [x] \\ \x8f?");
    // The brackets of the location were doubled or escaped on the way out, so the pair does not
    // end the IDENT part early.
    EXPECT_EQ(in.Ident[1], "Loop]]back");
    EXPECT_EQ(in.Ident[3], "-Unpublished-");
    EXPECT_EQ(in.Ident[4], "115200");
    EXPECT_EQ(in.Ident[5], "CM,IBN");
    ASSERT_TRUE(in.RemoteTime);
    EXPECT_EQ(*in.RemoteTime, 0x677c1a2bu);
    // The packet gives the amounts in TRAF and their sum again in MOH#, yet they count once: 0x100
    // + 0x2000 = 0x2100.
    EXPECT_EQ(in.TrafficForUs, 0x2100u);
    EXPECT_EQ(in.TrafficLine, "Remote has 256b of mail and 8,192b of files for us");
    // The known add-ons went into fields of their own, which leaves XDATETIME as the one line to
    // log.
    ASSERT_EQ(in.AddonLines.size(), 1u);
    EXPECT_EQ(in.AddonLines[0], "EMSI Addon : XDATETIME [Wed, 16 Dec 2026 23:00:00 +0000]");
}

TEST(EmsiPacket, PasswordFailureSendsNoAddons) {
    TEmsiOutData out = Sample();
    // The flag is what drops the add-ons; the text goes into the password field like any other
    // password.
    out.PasswordFailed = true;
    out.Password = "BAD_PASSWORD";
    std::string fields = BuildEmsiFields(out);
    EXPECT_EQ(fields.find("IDENT"), std::string::npos);
    TEmsiRemoteData in;
    ASSERT_TRUE(ParseEmsiFields(fields, in));
    EXPECT_EQ(in.Password, "BAD_PASSWORD");
    EXPECT_FALSE(in.HasIdent);
}

TEST(EmsiPacket, AnOversizedFieldCrossesWhole) {
    TEmsiOutData out = Sample();
    // The length has four hex digits, at most 65535, so 60000 characters leave room for the other
    // fields.
    out.Station = std::string(60000, 'x');
    TEmsiRemoteData in;
    ASSERT_TRUE(ParseEmsiFields(ThroughScanner(BuildEmsiFields(out)), in));
    EXPECT_EQ(in.Ident[0].size(), 60000u);
}

TEST(EmsiPacket, ACorruptPacketIsRefusedByItsCrc) {
    std::string body = EmsiDatBody(BuildEmsiFields(Sample()));
    // The CRC has to be taken before the byte is changed, or it would match the damaged body.
    std::string crc = EmsiDatCrc(body);
    // The packet name and length take 12 characters, so index 40 falls in the fields. The length
    // stays right, and the CRC alone can tell the damage.
    body[40] ^= 1;
    THandshakeScanner scanner;
    scanner.Append("**" + body + crc + "\r");
    EXPECT_EQ(scanner.Scan(), TEmsiSeqKind::BadDat);
}

// The nine fields a packet must have, closed properly, so an add-on can be appended directly. ZAP
// and ZMO are codes the parser knows.
constexpr const char* Head = "{EMSI}{2:5020/1}{pw}{8N1}{ZAP,ZMO}{fe}{Peer}{1.0}{x}";

struct ParseCase {
    const char* Name;
    std::string Data;
    bool Parses;
};

class EmsiParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(EmsiParseTable, ParsesOrRefuses) {
    TEmsiRemoteData in;
    EXPECT_EQ(ParseEmsiFields(GetParam().Data, in), GetParam().Parses);
}

// A packet is refused for a missing or unfinished field, a wrong fingerprint, a raw control
// character, a broken escape or an add-on number that is not hex. The fingerprint may be in lower
// case, and an add-on name with no value after it is tolerated.
INSTANTIATE_TEST_SUITE_P(
    Packets, EmsiParseTable,
    ::testing::Values(ParseCase{"Minimal", Head, true},
                      ParseCase{"EightFields", "{EMSI}{2:5020/1}{pw}{8N1}{ZAP}{fe}{Peer}{1.0}", false},
                      ParseCase{"NotEmsi", "{EMSX}{2:5020/1}{pw}{8N1}{ZAP}{fe}{Peer}{1.0}{x}", false},
                      ParseCase{"LowerFingerprint", "{emsi}{2:5020/1}{pw}{8N1}{ZAP}{fe}{Peer}{1.0}{x}", true},
                      ParseCase{"CutInsideAField", "{EMSI}{2:5020/1}{pw}{8N1}{ZAP}{fe}{Peer}{1.0}{x", false},
                      ParseCase{"RawControlInMailer", "{EMSI}{a}{pw}{8N1}{ZAP}{fe}{Pe\x01r}{1.0}{x}", false},
                      ParseCase{"BrokenEscapeInVersion", "{EMSI}{a}{pw}{8N1}{ZAP}{fe}{Peer}{1.\\G1}{x}",
                                false},
                      ParseCase{"BadTrxNumber", std::string(Head) + "{TRX#}{[zz]}", false},
                      ParseCase{"TwoTrxParts", std::string(Head) + "{TRX#}{[1][2]}", false},
                      ParseCase{"BadTraf", std::string(Head) + "{TRAF}{10 zz}", false},
                      ParseCase{"BadMoh", std::string(Head) + "{MOH#}{[q]}", false},
                      ParseCase{"AddonWithoutValue", std::string(Head) + "{IDENT}", true}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(EmsiPacket, BracesAndBracketsInsideFieldsAndAddons) {
    TEmsiRemoteData in;
    // Closing signs can come doubled or as hex escapes, and both forms are mixed here: "}}" and
    // "\7b" in fields, "]]" and "\5d" in IDENT parts.
    ASSERT_TRUE(ParseEmsiFields("{EMSI}{2:5020/1}{p}}w}{8N1}{ZAP,ZMO,XYZ}{fe}{Peer\\7b}{1.0}{x}"
                                "{IDENT}{[Sta]]tion][Loc\\5d][Sys][+7-1]}"
                                "{X-NOTE}{hello [world]}",
                                in));
    EXPECT_EQ(in.Password, "p}w");
    EXPECT_EQ(in.MailerName, "Peer{");
    // ZAP and ZMO became bits in Codes, so the text keeps just the code that was not recognised.
    EXPECT_EQ(in.CodesText, "XYZ");
    EXPECT_EQ(in.Ident[0], "Sta]tion");
    EXPECT_EQ(in.Ident[1], "Loc]");
    EXPECT_EQ(in.Ident[3], "+7-1");
    // Four parts: no speed and no flags.
    EXPECT_EQ(in.Ident[4], "");
    EXPECT_EQ(in.Ident[5], "");
    ASSERT_EQ(in.AddonLines.size(), 1u);
    // An unknown add-on is kept for the log with its brackets untouched, since they have a meaning
    // only in add-ons the parser knows.
    EXPECT_EQ(in.AddonLines[0], "EMSI Addon : X-NOTE hello [world]");
}

TEST(EmsiPacket, TrafficFromMohAlone) {
    TEmsiRemoteData in;
    ASSERT_TRUE(ParseEmsiFields(std::string(Head) + "{MOH#}{[1f4]}", in));
    // The number is hex: 1f4 is 500. MOH# holds one sum, so the line cannot tell mail from files.
    EXPECT_EQ(in.TrafficForUs, 500u);
    EXPECT_EQ(in.TrafficLine, "Remote has 500b for us");
}

// Values past 31 bits: a clock after 2038-01-19, 2 GiB or more held. They are read, and the
// packet with them is not refused.
TEST(EmsiPacket, AddonValuesAboveSignedThirtyTwoBitsAreRead) {
    TEmsiRemoteData in;
    ASSERT_TRUE(ParseEmsiFields(std::string(Head) + "{TRX#}{[80000000]}{TRAF}{80000000 fffffffff}", in));
    ASSERT_TRUE(in.RemoteTime);
    EXPECT_EQ(*in.RemoteTime, 0x80000000u);
    // The second literal does not fit 32 bits, which makes the whole sum 64 bits wide:
    // 2,147,483,648 + 68,719,476,735 = 70,866,960,383.
    EXPECT_EQ(in.TrafficForUs, 0x80000000u + 0xfffffffffu);
    EXPECT_EQ(in.TrafficLine, "Remote has 2,147,483,648b of mail and 68,719,476,735b of files for us");

    TEmsiRemoteData moh;
    ASSERT_TRUE(ParseEmsiFields(std::string(Head) + "{TRX#}{[1000000000]}{MOH#}{[c0000000]}", moh));
    // This time needs 37 bits, so a 32-bit field would read it as 0.
    EXPECT_EQ(*moh.RemoteTime, 0x1000000000u);
    EXPECT_EQ(moh.TrafficForUs, 0xc0000000u);
    EXPECT_EQ(moh.TrafficLine, "Remote has 3,221,225,472b for us");

    // What we send round-trips: the sum of two large counts is not cut to 32 bits.
    TEmsiOutData out;
    out.Answering = true;
    out.MailBytes = 0x90000000;
    out.FileBytes = 0x90000000;
    const std::string fields = BuildEmsiFields(out);
    // Twice 0x90000000 is 0x120000000; cut to 32 bits it would go out as 20000000.
    EXPECT_NE(fields.find("{TRAF}{90000000 90000000}{MOH#}{[120000000]}"), std::string::npos) << fields;
}

TEST(EmsiPacket, ProtocolChoiceFollowsTheOrder) {
    const TEmsiCodeSet offered = 0x72;
    // The remote names ZMO and ZAP, and 5 is ZAP: our order decides, not the order in which the
    // bits are joined.
    EXPECT_EQ(EmsiChooseProtocol(offered, EmsiCodeBit(TEmsiCode::ZMO) | EmsiCodeBit(TEmsiCode::ZAP)), 5);
    EXPECT_EQ(EmsiChooseProtocol(offered, 0xFFFF), 1);
    // JAN is not among the offered codes, so nothing is shared and the result is 8, which stands
    // for NCP.
    EXPECT_EQ(EmsiChooseProtocol(offered, EmsiCodeBit(TEmsiCode::JAN)), 8);
    EXPECT_EQ(EmsiProtocolCode(8), TEmsiCode::NCP);
    EXPECT_EQ(EmsiProtocolCode(5), TEmsiCode::ZAP);
}

// The expected values are written as plain bits, so renumbering a flag fails here. The third
// argument is the role: true for the calling side.
TEST(EmsiPacket, RemoteSessionFlags) {
    auto link = [](TEmsiLinkCode c) { return EmsiLinkCodeBit(c); };
    EXPECT_EQ(
        EmsiRemoteSessionFlags(EmsiCodeBit(TEmsiCode::NRQ) | EmsiCodeBit(TEmsiCode::HFR), 0, true, true),
        1 | 4);
    EXPECT_EQ(EmsiRemoteSessionFlags(EmsiCodeBit(TEmsiCode::HFR), link(TEmsiLinkCode::PUP), true, false),
              2 | 0x10);
    EXPECT_EQ(EmsiRemoteSessionFlags(0, link(TEmsiLinkCode::HXT) | link(TEmsiLinkCode::HRQ), false, false),
              0x80 | 0x100);
    // The pickup codes mean nothing to the answering side.
    EXPECT_EQ(EmsiRemoteSessionFlags(0, link(TEmsiLinkCode::PUA), false, false), 0);
}

TEST(EmsiPacket, TraceHidesThePassword) {
    // The doubled brace belongs to the password, so masking must not stop there, or "cret" would
    // reach the log.
    EXPECT_EQ(EmsiLogText("{EMSI}{2:5020/1}{se}}cret}{8N1}"), "{EMSI}{2:5020/1}{***}{8N1}");
    // An empty password is masked as well, so the log does not show whether one was given.
    EXPECT_EQ(EmsiLogText("{EMSI}{a}{}{8N1}\x01"), "{EMSI}{a}{***}{8N1}\\x01");
    // A packet cut inside the password has no closing brace, and the mask then runs to the end.
    EXPECT_EQ(EmsiLogText("{EMSI}{a}{cut"), "{EMSI}{a}{***");
}

TEST(EmsiPacket, TraceFileLinesShowNoPassword) {
    TempDir dir;
    std::string path = dir / "r-emsi.log";
    SetEmsiTracePath(path);
    // The flag is the direction: true is received and logged with "<", false is sent and logged
    // with ">".
    TraceEmsiPacket(true, "{EMSI}{2:5020/1}{theirs}{8N1}");
    TraceEmsiPacket(false, BuildEmsiFields(Sample()));
    // The path is shared by the whole process, so it is reset before the temporary directory goes;
    // later tests would otherwise trace into it.
    SetEmsiTracePath({});
    std::string text = TestFileText(path);
    EXPECT_NE(text.find(" < {EMSI}{2:5020/1}{***}{8N1}\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" > {EMSI}{2:5020/1 2:5020/1.3}{***}{8N1}"), std::string::npos) << text;
    EXPECT_EQ(text.find("theirs"), std::string::npos);
    EXPECT_EQ(text.find("Secret"), std::string::npos);
}

} // namespace
