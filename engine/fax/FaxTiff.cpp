/*
 * Writes fax pages as a TIFF file whose directories form a chain. After an eight-byte header each
 * page appends its T.4 data, whatever its tags store outside their entries, and then its
 * directory. WritePage next goes back to fill in the link that leads to this directory, and
 * returns the place of the new directory's own link for the page after it. The stream must
 * therefore be seekable and start out empty, as offsets count from its beginning.
 */
#include "engine/fax/FaxTiff.h"

#include "core/base/Version.h"
#include "core/io/MemStreams.h"
#include "core/text/TimeText.h"
#include "engine/fax/TiffTags.h"

namespace {

constexpr int32_t StandardWidth = 1728;
// The header's directory offset follows two bytes of byte order and two of the number 42.
constexpr uint32_t FirstDirectoryField = 4;
// A directory entry in TIFF is two bytes of tag, two of type, four of count and four of value or
// offset.
constexpr size_t EntrySize = 12;

namespace Tag {
constexpr uint16_t NewSubfileType = 254;
constexpr uint16_t SubfileType = 255;
constexpr uint16_t ImageWidth = 256;
constexpr uint16_t ImageLength = 257;
constexpr uint16_t BitsPerSample = 258;
constexpr uint16_t Compression = 259;
constexpr uint16_t PhotometricInterpretation = 262;
constexpr uint16_t FillOrder = 266;
constexpr uint16_t DocumentName = 269;
constexpr uint16_t ImageDescription = 270;
constexpr uint16_t Make = 271;
constexpr uint16_t StripOffsets = 273;
constexpr uint16_t Orientation = 274;
constexpr uint16_t SamplesPerPixel = 277;
constexpr uint16_t RowsPerStrip = 278;
constexpr uint16_t StripByteCounts = 279;
constexpr uint16_t XResolution = 282;
constexpr uint16_t YResolution = 283;
constexpr uint16_t T4Options = 292;
constexpr uint16_t ResolutionUnit = 296;
constexpr uint16_t Software = 305;
constexpr uint16_t DateTime = 306;
constexpr uint16_t HostComputer = 316;
constexpr uint16_t BadFaxLines = 326;
constexpr uint16_t ConsecutiveBadFaxLines = 328;
} // namespace Tag

// Page, CCITT T.4, white is zero, bits filled least significant first, fill bits before EOLs,
// inches.
constexpr uint32_t SubfilePage = 2;
constexpr uint32_t SubfileFullImage = 1;
constexpr uint32_t CompressionT4 = 3;
constexpr uint32_t WhiteIsZero = 0;
// This order is declared for every page, so the data must already be in it; KeepPage settles that
// by scanning a page both ways round.
constexpr uint32_t FillLsbFirst = 2;
constexpr uint32_t TopLeft = 1;
constexpr uint32_t T4FillBits = 4;
constexpr uint32_t Inch = 2;
// At this density the standard 1728 pixels come to about 8.47 inches, or 215 mm.
constexpr uint32_t HorizontalDpi = 204;
constexpr uint32_t NormalLpi = 98;
constexpr uint32_t FineLpi = 196;

using TTags = std::vector<std::unique_ptr<TTiffTagAbstract>>;

void AddInt(TTags& tags, uint16_t tag, TTiffType type, uint32_t value) {
    tags.push_back(std::make_unique<TTiffTagInt>(tag, type, value));
}

void AddText(TTags& tags, uint16_t tag, std::string text) {
    tags.push_back(std::make_unique<TTiffTagString>(tag, std::move(text)));
}

// TIFF wants the entries of a directory in ascending tag order, and nothing sorts them later, so a
// new tag has to be added at its numeric place. The list has 25 entries, less YResolution when the
// resolution is unknown and HostComputer when the name is empty.
TTags PageTags(const TFaxPage& page, uint32_t dataAt, const TFaxTiffInfo& info) {
    // The cast relies on a line count that is not negative; KeepPage stores no page with fewer
    // than one line.
    const auto lines = static_cast<uint32_t>(page.Lines);
    TTags tags;
    AddInt(tags, Tag::NewSubfileType, TTiffType::Long, SubfilePage);
    AddInt(tags, Tag::SubfileType, TTiffType::Short, SubfileFullImage);
    AddInt(tags, Tag::ImageWidth, TTiffType::Long, static_cast<uint32_t>(TiffPageWidth(page)));
    AddInt(tags, Tag::ImageLength, TTiffType::Long, lines);
    AddInt(tags, Tag::BitsPerSample, TTiffType::Short, 1);
    AddInt(tags, Tag::Compression, TTiffType::Short, CompressionT4);
    AddInt(tags, Tag::PhotometricInterpretation, TTiffType::Short, WhiteIsZero);
    AddInt(tags, Tag::FillOrder, TTiffType::Short, FillLsbFirst);
    AddText(tags, Tag::DocumentName, page.StationId);
    AddText(tags, Tag::ImageDescription, "FAX");
    AddText(tags, Tag::Make, info.Make);
    AddInt(tags, Tag::StripOffsets, TTiffType::Long, dataAt);
    AddInt(tags, Tag::Orientation, TTiffType::Short, TopLeft);
    AddInt(tags, Tag::SamplesPerPixel, TTiffType::Short, 1);
    // As many rows in a strip as the image has lines makes the page a single strip, so one offset
    // and one byte count describe all its data.
    AddInt(tags, Tag::RowsPerStrip, TTiffType::Long, lines);
    AddInt(tags, Tag::StripByteCounts, TTiffType::Long, static_cast<uint32_t>(page.Data.Size()));
    tags.push_back(std::make_unique<TTiffTagRational>(Tag::XResolution, HorizontalDpi, 1));
    const int32_t vr = DcsValue(page.Dcs, TDcsField::VR);
    if (vr == 0 || vr == 1)
        tags.push_back(
            std::make_unique<TTiffTagRational>(Tag::YResolution, vr == 0 ? NormalLpi : FineLpi, 1));
    AddInt(tags, Tag::T4Options, TTiffType::Long, T4FillBits);
    AddInt(tags, Tag::ResolutionUnit, TTiffType::Short, Inch);
    AddText(tags, Tag::Software, std::string(ProductName) + " v" + VersionText);
    AddText(tags, Tag::DateTime, FormatUnixTime("yyyy:mm:dd hh:nn:ss", page.StartTime));
    if (!info.Host.empty()) AddText(tags, Tag::HostComputer, info.Host);
    AddInt(tags, Tag::BadFaxLines, TTiffType::Long, static_cast<uint32_t>(page.BadLines));
    AddInt(tags, Tag::ConsecutiveBadFaxLines, TTiffType::Long,
           static_cast<uint32_t>(page.ConsecutiveBadLines));
    return tags;
}

// Writes the page's data and its directory at the end; the offset of the directory's
// next-directory field, -1 on failure.
int64_t WritePage(TxStream& file, const TFaxPage& page, const TFaxTiffInfo& info, uint32_t linkField) {
    // The offset is taken after the padding, since it becomes the page's StripOffsets value.
    int64_t dataAt = PadToWord(file);
    if (dataAt < 0 || !page.Data.SaveToStream(file)) return -1;
    TTags tags = PageTags(page, static_cast<uint32_t>(dataAt), info);
    // The entries gather in memory while the tags may still write to the file, so that the
    // directory can then go out in one piece.
    TxMemoryStream entries;
    for (const auto& tag : tags)
        if (!tag->WriteEntry(file, entries)) return -1;
    int64_t dirAt = PadToWord(file);
    // A directory is its entry count, the entries and the offset of the next one. That offset
    // stays 0, which ends the chain, unless another page follows.
    if (dirAt < 0 || !WriteLe16(file, static_cast<uint16_t>(tags.size())) || !entries.SaveToStream(file) ||
        !WriteLe32(file, 0))
        return -1;
    // The link is set only once the directory is complete, so the chain does not lead to a
    // half-written one. The seek back to the end lets the next page append.
    if (file.Seek(linkField, TSeekOrigin::Begin) != linkField ||
        !WriteLe32(file, static_cast<uint32_t>(dirAt)) || file.Seek(0, TSeekOrigin::End) < 0)
        return -1;
    // Skips the two-byte count and the entries: a directory at 1000 with 25 entries has its link
    // at 1000 + 2 + 300 = 1302.
    return dirAt + 2 + static_cast<int64_t>(tags.size() * EntrySize);
}

} // namespace

int32_t TiffPageWidth(const TFaxPage& page) {
    // Zero counts as unknown here, just like -1.
    if (page.Width > 0) return page.Width;
    return page.WidestLine > 0 ? page.WidestLine : StandardWidth;
}

bool WriteFaxTiffPages(TxStream& file, const std::vector<std::unique_ptr<TFaxPage>>& pages,
                       const TFaxTiffInfo& info) {
    const uint8_t order[2] = {'I', 'I'};
    if (file.Write(order, 2) != 2 || !WriteLe16(file, 42) || !WriteLe32(file, 0)) return false;
    int64_t linkField = FirstDirectoryField;
    for (const auto& page : pages) {
        linkField = WritePage(file, *page, info, static_cast<uint32_t>(linkField));
        if (linkField < 0) return false;
    }
    return true;
}
