// What a session offers and which protocol it then runs in which batch order: the direction's
// event atoms, the node's flags, the link key and the remote's YooHoo capabilities.

#include <gtest/gtest.h>

#include "engine/session/ProductCodes.h"
#include "engine/session/SessionRules.h"
#include "engine/session/YooHooPacket.h"

namespace {

// One row of the offer table: the five inputs of MakeSessionOffer in call order, then the offer
// they must give. The rows fill it by position, so calling, dialup and linkKey must keep their
// order; swapping two of these bools would still compile.
struct OfferCase {
    const char* name;
    bool calling;
    bool dialup;
    bool linkKey;
    TSetupAtoms atoms;
    const char* nodeFlags;
    TSessionOffer expected;
};

// Takes a plain function pointer, so only lambdas without captures fit. It lets a table row switch
// single atoms on by name.
TSetupAtoms Atoms(void (*set)(TSetupAtoms&)) {
    TSetupAtoms atoms;
    set(atoms);
    return atoms;
}

// The values go in by position, and the bools would still compile in another field order.
// DummyDisabled works the other way round from the rest: true takes something away, so the full
// offer leaves it false.
constexpr TSessionOffer Everything{OfferAll, true, true, true, true, false};

// Changes its own copy, so one base offer can serve many rows.
TSessionOffer With(TSessionOffer offer, void (*change)(TSessionOffer&)) {
    change(offer);
    return offer;
}

} // namespace

// Each row departs from one of two base offers, which differ only in Fts1. Node flags count only
// when calling: "NOZM,NOEMSI" changes nothing for an answering line. Atoms count in both
// directions. A link key on dial-up empties Offered and leaves just BinkP over the modem.
TEST(SessionRulesTest, AtomsNodeFlagsAndLinkKeyShapeTheOffer) {
    const TSessionOffer callingAll = With(Everything, [](TSessionOffer& o) { o.Fts1 = false; });
    const TSessionOffer answeringAll = Everything;
    // Flags remove protocols from the full set, and those that name none, like CM, are passed
    // over. So " nohyd ,NoZap,CM" loses Hydra and ZedZap and keeps DirZap and ZedZip, while
    // "NODZA,NOZMO" loses DirZap and ZedZip and keeps Hydra and ZedZap.
    const OfferCase cases[] = {
        {"answering dial-up offers all", false, true, false, {}, "NOHYD", answeringAll},
        {"calling dial-up offers all but FTS-0001", true, true, false, {}, "", callingAll},
        {"TCP/IP has no BinkP over the modem",
         false,
         false,
         false,
         {},
         "",
         With(answeringAll, [](TSessionOffer& o) { o.BinkpOverModem = false; })},
        {"node flags in any case, blanks and order",
         true,
         true,
         false,
         {},
         " nohyd ,NoZap,CM",
         With(callingAll, [](TSessionOffer& o) { o.Offered = OfferDirZap | OfferZedZip; })},
        {"NOZM takes the ZModem family",
         true,
         true,
         false,
         {},
         "NOZM",
         With(callingAll, [](TSessionOffer& o) { o.Offered = OfferHydra; })},
        {"NOZM and NOHYD leave nothing",
         true,
         true,
         false,
         {},
         "NOZM,NOHYD",
         With(callingAll, [](TSessionOffer& o) { o.Offered = 0; })},
        {"NODZA and NOZMO",
         true,
         true,
         false,
         {},
         "NODZA,NOZMO",
         With(callingAll, [](TSessionOffer& o) { o.Offered = OfferHydra | OfferZedZap; })},
        {"NONIAGARA NOEMSI NOYOOHOO NODUMMYZ",
         true,
         true,
         false,
         {},
         "NONIAGARA,NOEMSI,NOYOOHOO,NODUMMYZ",
         With(callingAll,
              [](TSessionOffer& o) {
                  // NONIAGARA is what clears this one. None of the four flags touches Offered, so
                  // the batch protocols all stay.
                  o.BinkpOverModem = false;
                  o.Emsi = false;
                  o.YooHoo = false;
                  o.DummyDisabled = true;
              })},
        {"answering ignores node flags", false, true, false, {}, "NOZM,NOEMSI", answeringAll},
        {"Hydra atom", false, true, false, Atoms([](TSetupAtoms& a) { a.HydraDisabled = true; }), "",
         With(answeringAll, [](TSessionOffer& o) { o.Offered = OfferZmodems; })},
        {"ZModem atom", true, true, false, Atoms([](TSetupAtoms& a) { a.ZmodemDisabled = true; }), "",
         With(callingAll, [](TSessionOffer& o) { o.Offered = OfferHydra; })},
        {"Niagara, EMSI, YooHoo and Dummy-Z atoms", false, true, false, Atoms([](TSetupAtoms& a) {
             // The atoms have the same effect as the four node flags above, here on an answering
             // line, where node flags would be ignored.
             a.NiagaraDisabled = true;
             a.EmsiDisabled = true;
             a.YooHooDisabled = true;
             a.DummyZDisabled = true;
         }),
         "",
         With(answeringAll,
              [](TSessionOffer& o) {
                  o.BinkpOverModem = false;
                  o.Emsi = false;
                  o.YooHoo = false;
                  o.DummyDisabled = true;
              })},
        {"FTS-0001 atom", false, true, false, Atoms([](TSetupAtoms& a) { a.Fts1Disabled = true; }), "",
         With(answeringAll, [](TSessionOffer& o) { o.Fts1 = false; })},
        {"link key on dial-up: BinkP over the modem only",
         true,
         true,
         true,
         {},
         "",
         TSessionOffer{0, false, false, false, true, false}},
    };
    for (const OfferCase& c : cases)
        EXPECT_EQ(MakeSessionOffer(c.calling, c.dialup, c.linkKey, c.atoms, c.nodeFlags), c.expected)
            << c.name;
}

// For takes the calling direction: false gives the first number of the pair, true the one after
// it, as 31 and 32 for Niagara. In the pairs checked here answering is odd and calling even.
TEST(SessionRulesTest, TheAtomOfEachDirectionIsTheFirstOfThePairWhenAnswering) {
    EXPECT_EQ(AtomNiagaraDisabled.For(false), 31);
    EXPECT_EQ(AtomNiagaraDisabled.For(true), 32);
    EXPECT_EQ(AtomHydraDisabled.For(true), 34);
    EXPECT_EQ(AtomZmodemDisabled.For(false), 35);
    EXPECT_EQ(AtomYooHooDisabled.For(true), 40);
    EXPECT_EQ(AtomEmsiDisabled.For(false), 41);
    EXPECT_EQ(AtomDummyZDisabled.For(true), 46);
}

TEST(SessionRulesTest, YooHooCapabilitiesChooseHydraBeforeZedZapBeforeZedZip) {
    struct Case {
        // The remote's capability word, while offered is our own side; a protocol must be in both
        // to be chosen.
        uint16_t caps;
        TEmsiCodeSet offered;
        TChosenProtocol chosen;
    } cases[] = {
        {0x000C, OfferAll, TChosenProtocol::ZedZap},
        {0x002C, OfferAll, TChosenProtocol::Hydra},
        {0x0004, OfferAll, TChosenProtocol::ZedZip},
        {0x002C, OfferZmodems, TChosenProtocol::ZedZap},
        {0x000C, OfferHydra | OfferZedZip, TChosenProtocol::ZedZip},
        {0x0020, OfferZmodems, TChosenProtocol::None},
        {0x8000, OfferAll, TChosenProtocol::None},
    };
    // std::hex stays in force, so the offered set is printed in hex as well.
    for (const Case& c : cases)
        EXPECT_EQ(YooHooChoice(c.caps, c.offered), c.chosen) << std::hex << c.caps << " " << c.offered;
    // 0x8000 is set even for an empty offer and chooses nothing by itself. OfferAll adds 0x20 for
    // Hydra, 0x08 for ZedZap and 0x04 for ZedZip, which makes 0x802C.
    EXPECT_EQ(YooHooCapabilities(OfferAll), 0x802C);
    EXPECT_EQ(YooHooCapabilities(0), 0x8000);
    // Once a protocol is chosen, the word names that one alone: 0x8000 + 0x08. A choice outside
    // the offer adds no bit.
    EXPECT_EQ(YooHooCapabilitiesFor(TChosenProtocol::ZedZap, OfferAll), 0x8008);
    EXPECT_EQ(YooHooCapabilitiesFor(TChosenProtocol::Hydra, OfferZmodems), 0x8000);
}

// For FTS-0001 and BinkP the session type decides alone and the choice may stay Unset. A WaZoo
// session needs an agreed protocol.
TEST(SessionRulesTest, SessionTypeAndAgreedProtocolNameTheProtocolObject) {
    EXPECT_EQ(SessionProtocolId(SessionTypeFts1, TChosenProtocol::Unset), TProtocolId::FTS0001);
    EXPECT_EQ(SessionProtocolId(SessionTypeBinkP, TChosenProtocol::Unset), TProtocolId::BinkP);
    EXPECT_EQ(SessionProtocolId(SessionTypeWaZoo, TChosenProtocol::Hydra), TProtocolId::Hydra);
    EXPECT_EQ(SessionProtocolId(SessionTypeWaZoo, TChosenProtocol::DirZap), TProtocolId::DirZap);
    EXPECT_EQ(SessionProtocolId(SessionTypeWaZoo, TChosenProtocol::ZedZap), TProtocolId::ZedZap);
    EXPECT_EQ(SessionProtocolId(SessionTypeWaZoo, TChosenProtocol::ZedZip), TProtocolId::ZedZip);
    // None and Janus have no protocol object, so callers must handle the empty result.
    EXPECT_EQ(SessionProtocolId(SessionTypeWaZoo, TChosenProtocol::None), std::nullopt);
    EXPECT_EQ(SessionProtocolId(SessionTypeWaZoo, TChosenProtocol::Janus), std::nullopt);
}

TEST(YooHooPacketTest, OurHelloReadsBackAndItsFrameCarriesTheCrc) {
    TYooHooBytes ours = TYooHooPacket::Build("Station", "A sysop with a name over twenty",
                                             "2:5020/1.3 2:5020/9", "secretpw9", 0x802C);
    TYooHooHello hello = TYooHooPacket::Parse(ours);
    EXPECT_EQ(hello.Signal, YooHooSignal);
    EXPECT_EQ(hello.HelloVersion, 1);
    EXPECT_EQ(hello.ProductCode, 2047);
    EXPECT_EQ(hello.SystemName, "Station");
    // Cut to 20 characters, the blank after "name" included; the password below is cut to 8.
    EXPECT_EQ(hello.SysopName, "A sysop with a name ");
    // Only the first address of the list is carried, with its point.
    EXPECT_EQ(hello.Address, SetFidoAddr(2, 5020, 1, 3));
    EXPECT_EQ(hello.Password, "secretpw");
    EXPECT_EQ(hello.Capabilities, 0x802C);
    // Raw bytes are checked too, since Build and Parse could agree on a wrong layout. The net is
    // stored low byte first: 5020 is 0x139C, so 0x9C comes before 0x13.
    EXPECT_EQ(ours[90], 2);
    EXPECT_EQ(ours[92] | (ours[93] << 8), 5020);

    std::string frame = TYooHooPacket::Frame(ours);
    ASSERT_EQ(frame.size(), 1 + YooHooFrameSize);
    EXPECT_EQ(static_cast<uint8_t>(frame[0]), 0x1F);
    // Skips the leading 0x1F, which is outside the CRC. The pointer looks into frame itself, so
    // the bit flipped below is seen through it; frame must not be resized in between.
    auto bytes = reinterpret_cast<const uint8_t*>(frame.data()) + 1;
    EXPECT_TRUE(YooHooFrameCrcGood(std::span<const uint8_t, YooHooFrameSize>(bytes, YooHooFrameSize)));
    frame[40] ^= 1;
    EXPECT_FALSE(YooHooFrameCrcGood(std::span<const uint8_t, YooHooFrameSize>(bytes, YooHooFrameSize)));
}

// Build reports no error for an address it can't parse: the names, password and capabilities
// passed in are dropped and read back as empty or zero, while the signal and product code are
// still set.
TEST(YooHooPacketTest, AnUnparsedAddressSetsOnlyTheFirstFiveWords) {
    TYooHooBytes ours = TYooHooPacket::Build("Station", "Sysop", "nowhere", "pw", 0x802C);
    TYooHooHello hello = TYooHooPacket::Parse(ours);
    EXPECT_EQ(hello.Signal, YooHooSignal);
    EXPECT_EQ(hello.ProductCode, 2047);
    EXPECT_EQ(hello.SystemName, "");
    EXPECT_EQ(hello.SysopName, "");
    EXPECT_EQ(hello.Password, "");
    EXPECT_EQ(hello.Capabilities, 0);
    EXPECT_EQ(hello.Address, TFidoAddress{});
}

// A code without a name comes back as lowercase hex without prefix or padding: 267 gives "10b",
// and 2047, the code in our own hello, gives "7ff". Named codes also exist above one byte, such as
// 266.
TEST(ProductCodesTest, KnownCodesHaveTheirNamesAndOthersTheirHexCode) {
    EXPECT_EQ(FtscProductName(0), "Fido");
    EXPECT_EQ(FtscProductName(2), "SEAdog");
    EXPECT_EQ(FtscProductName(0x0C), "FrontDoor");
    EXPECT_EQ(FtscProductName(0x1B), "BinkleyTerm");
    EXPECT_EQ(FtscProductName(0xFF), "16-bit product id");
    EXPECT_EQ(FtscProductName(266), "Windo");
    EXPECT_EQ(FtscProductName(267), "10b");
    EXPECT_EQ(FtscProductName(2047), "7ff");
}
