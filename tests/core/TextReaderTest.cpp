/*
 * Checks how a text reader splits a stream into lines, above all where a line end straddles two
 * blocks. The LinesOf helpers lead a string, a view or a file through the same reader loop, so one
 * table of expected lines serves them all. They also check that a finished reader has consumed
 * everything without an error.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/io/FileStreams.h"
#include "core/io/MemStreams.h"
#include "core/io/TextReader.h"
#include "tests/core/FailingStream.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<std::string> LinesOf(TxStream& stream) {
    std::vector<std::string> lines;
    std::unique_ptr<TTextReader> reader = CreateTextReader(&stream);
    // A text no test contains, so a reader that could not be created shows up as a wrong result
    // and not as an empty file.
    if (!reader) return {"<no reader>"};
    std::string line;
    while (reader->ReadLine(line)) lines.push_back(line);
    EXPECT_TRUE(reader->Eof());
    EXPECT_FALSE(reader->ReadFailed());
    EXPECT_EQ(reader->Consumed(), reader->TotalSize());
    return lines;
}

std::vector<std::string> LinesOf(const std::string& text) {
    TxCustomMemoryStream stream;
    // The stream only points at the caller's text, which lives until the lines have been
    // collected.
    stream.SetPointer(text.data(), static_cast<int64_t>(text.size()));
    return LinesOf(stream);
}

using Lines = std::vector<std::string>;

} // namespace

TEST(TextReader, LineEndsAsTheAlgorithmGivesThem) {
    struct Case {
        std::string text;
        Lines lines;
    };
    // CR, LF, CR LF and LF CR each end one line, so a CR LF CR CR b has two empty lines between a
    // and b. A line end at the very end opens no further line.
    const Case cases[] = {
        {"", {}},
        {"x", {"x"}},
        {"\n", {""}},
        {"a\r", {"a"}},
        {"a\r\n\r\rb", {"a", "", "", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\rb\r\n", {"a", "b"}},
        {"a\r\n\nb", {"a", "", "b"}},
    };
    for (const Case& tc : cases) EXPECT_EQ(LinesOf(tc.text), tc.lines) << tc.text;
}

TEST(TextReader, LineEndsAcrossTheBlockBoundaryReadAsInOneBlock) {
    // The 8192nd byte of each text is the first character after x.
    const std::string x(TTextReader::BlockSize - 1, 'x');
    const std::string full(TTextReader::BlockSize, 'x');
    struct Case {
        std::string text;
        Lines lines;
    };
    // With 8191 characters in x, the first half of a pair is the last byte of one block and its
    // partner the first of the next. The reader must remember the half it saw: x LF CR LF is x and
    // one empty line, not two.
    const Case cases[] = {
        {x + "\r\ny", {x, "y"}}, {x + "\n\ny", {x, "", "y"}}, {x + "\r\ry", {x, "", "y"}},
        {x + "\n\r\n", {x, ""}}, {x + "\r\n", {x}},           {x + "\r", {x}},
        {x + "\rz", {x, "z"}},   {full + "\n", {full}},       {full + full + "y\r\n", {full + full + "y"}},
        {"a\n" + x, {"a", x}},
    };
    TempDir dir;
    for (const Case& tc : cases) {
        EXPECT_EQ(LinesOf(tc.text), tc.lines) << tc.text.size() << " bytes";
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // it is opened for reading.
        std::ofstream(dir / "t.txt", std::ios::binary | std::ios::trunc) << tc.text;
        std::unique_ptr<TDosStream> file = OpenReadStream(dir / "t.txt");
        ASSERT_TRUE(file);
        EXPECT_EQ(LinesOf(*file), tc.lines) << tc.text.size() << " bytes from a file";
    }
}

TEST(TextReader, StartsAtTheStreamPosition) {
    std::string text = "skip\r\nkeep\r\n";
    TxCustomMemoryStream stream;
    stream.SetPointer(text.data(), static_cast<int64_t>(text.size()));
    // Six is the length of the first line with its CR LF.
    stream.SetPos(6);
    EXPECT_EQ(LinesOf(stream), (Lines{"keep"}));
}

TEST(TextReader, OpensFilesAndRefusesWhatCannotBeRead) {
    TempDir dir;
    std::ofstream(dir / "t.txt", std::ios::binary) << "one\r\ntwo";
    std::unique_ptr<TTextReader> reader = OpenTextReader(dir / "t.txt");
    ASSERT_TRUE(reader);
    std::string line;
    ASSERT_TRUE(reader->ReadLine(line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(reader->ReadLine(line));
    EXPECT_EQ(line, "two");
    EXPECT_FALSE(reader->ReadLine(line));
    // A failed ReadLine also empties the string, so the last line does not linger in it.
    EXPECT_EQ(line, "");

    EXPECT_EQ(OpenTextReader(dir / "none.txt"), nullptr);
    EXPECT_EQ(CreateTextReader(nullptr), nullptr);
    std::vector<uint8_t> bytes(100, 'a');
    // The data is 100 bytes long but fails after 50. Creation already reads the first block, so
    // the error gives null at once and not a reader that breaks later.
    TFailingStream shortFirstBlock(bytes, 50);
    EXPECT_EQ(CreateTextReader(&shortFirstBlock), nullptr);
}
