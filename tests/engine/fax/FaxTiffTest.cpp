/*
 * Turns generated bitmaps into T.4 data with pbmtog3, wraps them as fax pages, writes the pages as
 * one TIFF in memory and checks the file from two sides. The first test lets the libtiff tools
 * decode and convert it; the second reads the directories itself to check offsets, counts and
 * texts. Both are skipped without pbmtog3, and the second makes its own checks before it asks for
 * tiffinfo.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/io/MemStreams.h"
#include "engine/fax/FaxTiff.h"
#include "engine/fax/T4Lines.h"
#include "tests/engine/fax/FaxTools.h"
#include "tests/engine/fax/TiffDirs.h"
#include "tests/support/TempDir.h"

namespace {

// A page as the fax keeps it: the data of a pbmtog3 page from its first EOL, with its counts.
std::unique_ptr<TFaxPage> PageOf(const std::string& g3, int32_t vr, const std::string& station) {
    auto page = std::make_unique<TFaxPage>();
    std::span<const uint8_t> bytes{reinterpret_cast<const uint8_t*>(g3.data()), g3.size()};
    // The scan runs with width code 0, for which a 1728 page has no bad lines; vr does not affect
    // it and goes only into Dcs, from which the writer gets YResolution.
    TT4PageScan scan = ScanT4Page(bytes, 0);
    page->Dcs = {vr, 3, 0, 2, 0, 0, 0, 0};
    page->Lines = scan.Lines;
    page->BadLines = scan.BadLines;
    page->ConsecutiveBadLines = scan.ConsecutiveBadLines;
    page->Width = scan.Width;
    page->WidestLine = scan.WidestLine;
    page->StationId = station;
    page->StartTime = 1734134400; // 2024-12-14 00:00:00
    (void)page->Data.Write(g3.data() + scan.DataStart, scan.DataEnd - scan.DataStart);
    return page;
}

std::string Written(const std::vector<std::unique_ptr<TFaxPage>>& pages, const TFaxTiffInfo& info) {
    TxMemoryStream out;
    EXPECT_TRUE(WriteFaxTiffPages(out, pages, info));
    return {reinterpret_cast<const char*>(out.Bytes().data()), out.Bytes().size()};
}

class FaxTiffTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("pbmtog3")) GTEST_SKIP() << "pbmtog3 (package netpbm) is not installed";
    }
    // With -reversebits the data is LSB first, the order that ScanT4Page reads and the TIFF
    // declares as lsb-to-msb. Each call overwrites the same work files in dir_, so only the
    // returned bytes last.
    std::string Page(int height) { return PbmToG3(dir_.Path(), MakePbm(1728, height), true); }
    TempDir dir_;
};

} // namespace

// Two pages in one file: libtiff decodes both directories whole, the tags are there and the file
// converts to PDF.
TEST_F(FaxTiffTest, TwoPagesThatLibtiffDecodesAndTiff2pdfConverts) {
    for (const char* tool : {"tiffinfo", "tiffdump", "tiff2pdf"}) {
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " (package libtiff-tools) is not installed";
    }
    std::vector<std::unique_ptr<TFaxPage>> pages;
    pages.push_back(PageOf(Page(40), 0, "ABC"));
    pages.push_back(PageOf(Page(71), 1, "+7 495 123 4567"));
    const std::string tif = dir_ / "fax.tif";
    WriteWholeFile(tif, Written(pages, {"Sim modem", "kelvohost"}));

    const std::string info = dir_ / "info.txt";
    // -D makes tiffinfo decode the image data as well, and 2>&1 puts libtiff's complaints into the
    // same file, where the searches for Error and Warning find them even when the exit code is 0.
    ASSERT_EQ(RunShell("tiffinfo -D '" + tif + "' > '" + info + "' 2>&1"), 0);
    std::string text = ReadWholeFile(info);
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
    for (const char* part :
         {"=== TIFF directory 0 ===", "=== TIFF directory 1 ===", "Image Length: 40", "Image Length: 71",
          "Image Width: 1728", "CCITT Group 3", "lsb-to-msb", "DocumentName: ABC",
          "DocumentName: +7 495 123 4567", "Make: Sim modem", "HostComputer: kelvohost",
          "Software: Tamrel mailer v1.0b3:22", "DateTime: 2024:12:14 00:00:00",
          "Resolution: 204, 98 pixels/inch", "Resolution: 204, 196 pixels/inch", "Bad Fax Lines: 0",
          "Consecutive Bad Fax Lines: 0", "ImageDescription: FAX", "Group 3 Options: EOL padding"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

    const std::string dump = dir_ / "dump.txt";
    ASSERT_EQ(RunShell("tiffdump '" + tif + "' > '" + dump + "' 2>&1"), 0);
    std::string tags = ReadWholeFile(dump);
    for (const char* tag : {"SubFileType (254)",
                            "OldSubFileType (255)",
                            "ImageWidth (256)",
                            "ImageLength (257)",
                            "BitsPerSample (258)",
                            "Compression (259)",
                            "Photometric (262)",
                            "FillOrder (266)",
                            "DocumentName (269)",
                            "ImageDescription (270)",
                            "Make (271)",
                            "StripOffsets (273)",
                            "Orientation (274)",
                            "SamplesPerPixel (277)",
                            "RowsPerStrip (278)",
                            "StripByteCounts (279)",
                            "XResolution (282)",
                            "YResolution (283)",
                            "Group3Options (292)",
                            "ResolutionUnit (296)",
                            "Software (305)",
                            "DateTime (306)",
                            "HostComputer (316)",
                            "BadFaxLines (326)",
                            "ConsecutiveBadFaxLines (328)"})
        EXPECT_NE(tags.find(tag), std::string::npos) << tag << "\n" << tags;

    // The / binds tighter than +, so the path of fax.pdf is complete before the command text is
    // put around it.
    ASSERT_EQ(RunShell("tiff2pdf -o '" + dir_ / "fax.pdf" + "' '" + tif + "' 2>/dev/null"), 0);
    EXPECT_EQ(ReadWholeFile(dir_ / "fax.pdf").substr(0, 5), "%PDF-");
}

// A page of unknown width gets its widest line (else 1728) so that libtiff takes the
// directory; every directory starts on a word boundary; a short station id lives in its entry,
// a longer one in the file; YResolution only for a known resolution.
TEST_F(FaxTiffTest, WidthWordBoundariesTextsAndResolution) {
    std::vector<std::unique_ptr<TFaxPage>> pages;
    pages.push_back(PageOf(Page(7), 0, "XYZ"));
    pages.push_back(PageOf(Page(9), 5, "LONGER ID"));
    pages.push_back(PageOf(Page(3), 1, ""));
    // -1 stands for an unknown width. Page 0 still has the 1728 that the scan found as its widest
    // line; page 1 loses that too, so only the default can give the 1728 expected below.
    pages[0]->Width = -1;
    pages[1]->Width = -1;
    pages[1]->WidestLine = 0;
    // Odd sizes of data push the directories off the word boundary unless the file is padded.
    for (auto& page : pages) {
        const uint8_t zero = 0;
        // An even size gets one zero byte and an odd one stays, so all three pages end up odd. The
        // byte becomes page data and is therefore part of the strip compared below.
        if (page->Data.Size() % 2 == 0) (void)page->Data.Write(&zero, 1);
    }
    std::string file = Written(pages, {"M", ""});
    std::vector<TTiffDir> dirs = ReadTiffDirs(file);
    ASSERT_EQ(dirs.size(), 3u);
    for (const TTiffDir& dir : dirs) {
        EXPECT_EQ(dir.Offset % 2, 0u);
        for (const auto& [tag, entry] : dir.Entries) {
            // Type 2 is ASCII and type 5 RATIONAL. A rational takes 8 bytes, and a text over 4
            // bytes does not fit the entry's 4-byte field either, so here Value is a file offset,
            // which TIFF wants even; otherwise it is the data itself.
            const bool inFile = (entry.Type == 2 && entry.Count > 4) || entry.Type == 5;
            EXPECT_TRUE(!inFile || entry.Value % 2 == 0) << tag;
        }
        // 316 is HostComputer: the empty host name passed above leaves the tag out instead of
        // writing an empty text.
        EXPECT_EQ(dir.Entries.count(316), 0u);
    }
    EXPECT_EQ(dirs[0].Entries.at(256).Value, 1728u);
    EXPECT_EQ(dirs[1].Entries.at(256).Value, 1728u);
    EXPECT_EQ(dirs[0].Entries.at(257).Value, 7u);
    // RowsPerStrip equals the image length, so the page is one strip; that is why 273 and 279 can
    // be read below as a single offset and size.
    EXPECT_EQ(dirs[0].Entries.at(278).Value, 7u);
    // ASCII counts include the closing NUL: XYZ takes 4 bytes, the most that fits in an entry,
    // LONGER ID takes 10 and goes into the file, and an empty id still counts 1.
    EXPECT_EQ(dirs[0].Entries.at(269).Count, 4u);
    EXPECT_EQ(dirs[0].Text(file, 269), "XYZ");
    EXPECT_EQ(dirs[1].Entries.at(269).Count, 10u);
    EXPECT_EQ(dirs[1].Text(file, 269), "LONGER ID");
    EXPECT_EQ(dirs[2].Text(file, 269), "");
    EXPECT_EQ(dirs[2].Entries.at(269).Count, 1u);
    EXPECT_EQ(dirs[0].Entries.count(283), 1u);
    EXPECT_EQ(dirs[1].Entries.count(283), 0u);
    EXPECT_EQ(dirs[2].Entries.count(283), 1u);
    for (size_t i = 0; i < dirs.size(); ++i) {
        std::span<const uint8_t> data = pages[i]->Data.Bytes();
        EXPECT_EQ(file.substr(dirs[i].Entries.at(273).Value, dirs[i].Entries.at(279).Value),
                  std::string(reinterpret_cast<const char*>(data.data()), data.size()));
    }

    // With Width left at its default the widest line decides; a Width that is set wins even over a
    // wider line, 864 against 2048.
    TFaxPage widest;
    widest.WidestLine = 2048;
    EXPECT_EQ(TiffPageWidth(widest), 2048);
    widest.Width = 864;
    EXPECT_EQ(TiffPageWidth(widest), 864);

    if (!HaveTool("tiffinfo")) return;
    WriteWholeFile(dir_ / "w.tif", file);
    EXPECT_EQ(RunShell("tiffinfo -D '" + dir_ / "w.tif" + "' >/dev/null 2>&1"), 0);
}
