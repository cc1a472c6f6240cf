/*
 * Checks the two halves of a file request. ParseReqLines turns text lines into records holding a
 * kind, a name, a password and a time, and TReqRec::Add then decides whether a found file may join
 * such a record. A line that cannot be read is kept as Unrecognised with its whole text as the
 * name, unless it is blank or too long.
 */
#include <gtest/gtest.h>

#include "config/inbound/ReqLines.h"

namespace {

struct LineCase {
    std::string line;
    TReqKind kind;
    std::string name;
    std::string password;
    int32_t time;
};

// ParseReqLines answers null when no line is usable, so both null and an empty collection give
// null here.
TReqRec* First(const std::unique_ptr<TColl>& recs) {
    return recs && recs->Count() > 0 ? recs->At<TReqRec>(0) : nullptr;
}

TEST(ParseReqLines, LineForms) {
    const std::string longName(261, 'n');
    // A password may stand only second, and a time after it or in its place. +N asks for files
    // newer than N and -N for the rest, but +0 comes out as NotNewer. Escapes are hex and are
    // decoded after the line is split, so my\20file.zip stays one token and becomes my file.zip. A
    // slash, backslash or colon in the decoded name makes the line Unrecognised, and so does a
    // name over 260 characters.
    const LineCase cases[] = {
        {"FILES", TReqKind::Plain, "FILES", "", 0},
        {"  files.zip  ", TReqKind::Plain, "files.zip", "", 0},
        {"*.ZIP", TReqKind::Plain, "*.ZIP", "", 0},
        {"NODELIST.Z%% !secret", TReqKind::Plain, "NODELIST.Z%%", "secret", 0},
        {"FILES !Pw +1000000000", TReqKind::Newer, "FILES", "Pw", 1000000000},
        {"FILES +1000000000", TReqKind::Newer, "FILES", "", 1000000000},
        {"FILES -5", TReqKind::NotNewer, "FILES", "", 5},
        {"FILES +0", TReqKind::NotNewer, "FILES", "", 0},
        {"FILES -5 !pw", TReqKind::Unrecognised, "FILES -5 !pw", "", 0}, // a password only second
        {"FILES x y", TReqKind::Unrecognised, "FILES x y", "", 0},
        {"FILES +5 -6", TReqKind::Unrecognised, "FILES +5 -6", "", 0},
        {"FILES +5x", TReqKind::Unrecognised, "FILES +5x", "", 0},
        {"FILES +", TReqKind::Unrecognised, "FILES +", "", 0},
        {"FILES +-5", TReqKind::Unrecognised, "FILES +-5", "", 0},
        {"FILES +99999999999", TReqKind::Unrecognised, "FILES +99999999999", "", 0},
        {"FILES !pw +5 extra", TReqKind::Newer, "FILES", "pw", 5}, // a fourth token is not read
        {"my\\20file.zip", TReqKind::Plain, "my file.zip", "", 0},
        {"bad\\q", TReqKind::Unrecognised, "bad\\q", "", 0},
        {longName, TReqKind::Unrecognised, longName, "", 0},
        {std::string(260, 'n'), TReqKind::Plain, std::string(260, 'n'), "", 0},
        // Directory parts, plain and hidden behind escapes.
        {"dir/file", TReqKind::Unrecognised, "dir/file", "", 0},
        {"../../etc/passwd", TReqKind::Unrecognised, "../../etc/passwd", "", 0},
        {"..\\5c..\\5cetc", TReqKind::Unrecognised, "..\\5c..\\5cetc", "", 0},
        {"..\\2fetc\\2fpasswd", TReqKind::Unrecognised, "..\\2fetc\\2fpasswd", "", 0},
        {"C:autoexec.bat", TReqKind::Unrecognised, "C:autoexec.bat", "", 0},
        {"C\\3a\\x5cboot.ini", TReqKind::Unrecognised, "C\\3a\\x5cboot.ini", "", 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        TStringColl lines;
        lines.Add(c.line);
        auto recs = ParseReqLines(lines);
        TReqRec* rec = First(recs);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(recs->Count(), 1);
        EXPECT_EQ(rec->Kind, c.kind);
        EXPECT_EQ(rec->Name, c.name);
        EXPECT_EQ(rec->Password, c.password);
        EXPECT_EQ(rec->Time, c.time);
        EXPECT_EQ(rec->Files, nullptr);
        EXPECT_EQ(rec->Aliases, nullptr);
    }
}

TEST(ParseReqLines, EmptyAndOverlongLinesAreSkipped) {
    TStringColl lines;
    // 521 characters is one over the line limit and is dropped; 520 still gives a record.
    lines.SetFromArray({"", "   ", std::string(521, 'x'), std::string(520, 'x')});
    auto recs = ParseReqLines(lines);
    ASSERT_TRUE(recs);
    ASSERT_EQ(recs->Count(), 1);
    EXPECT_EQ(recs->At<TReqRec>(0)->Kind, TReqKind::Unrecognised); // the name is over 260

    TStringColl blank;
    blank.SetFromArray({"", " "});
    EXPECT_EQ(ParseReqLines(blank), nullptr);
}

TEST(ReqRecAdd, PasswordAndTimeDecide) {
    struct Case {
        TReqKind kind;
        int32_t time;
        std::string requestPassword;
        std::string placePassword;
        uint32_t fileTime;
        bool added;
    };
    // A place without a password takes a request with or without one; otherwise the two must match
    // with case. Newer is strict and NotNewer includes the limit: at 100, a file of time 101 suits
    // the first and one of time 100 the second.
    const Case cases[] = {
        {TReqKind::Plain, 0, "", "", 100, true},       {TReqKind::Plain, 0, "pw", "", 100, true},
        {TReqKind::Plain, 0, "pw", "pw", 100, true},   {TReqKind::Plain, 0, "PW", "pw", 100, false},
        {TReqKind::Plain, 0, "", "pw", 100, false},    {TReqKind::Newer, 100, "", "", 101, true},
        {TReqKind::Newer, 100, "", "", 100, false},    {TReqKind::NotNewer, 100, "", "", 100, true},
        {TReqKind::NotNewer, 100, "", "", 101, false},
    };
    for (const Case& c : cases) {
        TReqRec rec;
        rec.Kind = c.kind;
        rec.Name = "F";
        rec.Time = c.time;
        rec.Password = c.requestPassword;
        rec.Add(c.placePassword, 0x20, 5, c.fileTime, "/files/F");
        // Files is created only when a file is accepted, so null means refused.
        EXPECT_EQ(rec.Files != nullptr, c.added) << static_cast<int>(c.kind) << " " << c.fileTime;
        if (c.added) {
            EXPECT_EQ(rec.File(0)->Path, "/files/F");
        }
    }
}

} // namespace
