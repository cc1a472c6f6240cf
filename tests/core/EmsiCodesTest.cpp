/*
 * Checks the conversions between session codes, connect texts and mail flavours and their printed
 * forms. Much of it pins what comes back for unknown input, since callers receive a fallback value
 * there, not an error.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/ftn/ConnectSpeed.h"
#include "core/ftn/EmsiCodes.h"
#include "core/ftn/Flavours.h"

TEST(EmsiCodes, SetsPrintAndParseBack) {
    const TEmsiCodeSet codes =
        EmsiCodeBit(TEmsiCode::ZAP) | EmsiCodeBit(TEmsiCode::HYD) | EmsiCodeBit(TEmsiCode::FNC);
    // Printing follows a fixed order of its own, not the order in which the bits were combined.
    EXPECT_EQ(EmsiCodesToStr(codes), "HYD,ZAP,FNC");
    std::string text = EmsiCodesToStr(codes);
    // The parser takes the codes it knows out of the text, so nothing is left here.
    EXPECT_EQ(EmsiCodesFromStr(text), codes);
    EXPECT_EQ(text, "");
    EXPECT_EQ(EmsiCodesToStr(0), "");

    const TEmsiLinkCodeSet link = EmsiLinkCodeBit(TEmsiLinkCode::N81) | EmsiLinkCodeBit(TEmsiLinkCode::HRQ);
    EXPECT_EQ(EmsiLinkCodesToStr(link), "8N1,HRQ");
    text = "8n1,XYZ,hrq,,ABC";
    // Case is ignored. Unknown items stay in their order, and so does the empty one between the
    // two commas.
    EXPECT_EQ(EmsiLinkCodesFromStr(text), link);
    EXPECT_EQ(text, "XYZ,,ABC");
}

TEST(EmsiCodes, IndexesByUpperCasedName) {
    EXPECT_EQ(EmsiCodeIndex("zmo"), TEmsiCode::ZMO);
    EXPECT_EQ(EmsiCodeIndex("ZMODEM"), TEmsiCode::Unknown);
    EXPECT_EQ(static_cast<int>(TEmsiCode::Unknown), 14);
    EXPECT_EQ(EmsiLinkCodeIndex("pup"), TEmsiLinkCode::PUP);
    EXPECT_EQ(static_cast<int>(EmsiLinkCodeIndex("")), 7);
    EXPECT_EQ(EmsiExtraFieldIndex("moh#"), TEmsiExtraField::MOH);
    EXPECT_EQ(EmsiExtraFieldIndex("TRX#"), TEmsiExtraField::TRX);
    // The "#" belongs to the name; without it the field is not found.
    EXPECT_EQ(static_cast<int>(EmsiExtraFieldIndex("TRX")), 4);
}

TEST(ConnectSpeed, FirstNumberOrThreeHundred) {
    const std::pair<const char*, int32_t> cases[] = {
        {"CONNECT 33600/ARQ/V34", 33600}, {"CONNECT", 300},      {"", 300},
        {"CONNECT 99999999999", 300},     {"x 2400 9600", 2400},
    };
    // 99999999999 does not fit in 32 bits and falls back to 300.
    for (const auto& [text, speed] : cases) EXPECT_EQ(ParseConnectSpeed(text), speed) << text;
}

TEST(Flavours, LettersAndCodes) {
    const std::pair<char, int32_t> letters[] = {{'C', 6}, {'d', 7}, {'N', 8}, {'h', 9}, {'*', 12}, {'X', 0}};
    for (const auto& [c, code] : letters) EXPECT_EQ(FlavourFromChar(c), code) << c;
    EXPECT_EQ(FlavourToChar(6), 'C');
    EXPECT_EQ(FlavourToChar(12), '*');
    // A code without a letter of its own prints as N.
    EXPECT_EQ(FlavourToChar(3), 'N');
    EXPECT_EQ(FlavourToStr(8), "");
    EXPECT_EQ(FlavourToStr(9), "H");
    for (char c : std::string("CDNH*")) EXPECT_EQ(FlavourToChar(FlavourFromChar(c)), c);
    const int32_t sources[] = {0, 1, 1, 1, 2, 2, 0};
    // The table is shifted by one so that action -1 has a place: 0 to 2 give source 1, 3 and 4
    // give 2, and both ends give 0.
    for (int32_t action = -1; action <= 5; ++action) EXPECT_EQ(OutFileSource(action), sources[action + 1]);
}
