/*
 * Interprets what a fax modem sends, both its text responses and its page data. NextLine cuts
 * complete lines from Responses, and ParseLine sorts each one and stores what it reports. PageByte
 * undoes the DLE escapes and collects the data in Buffer, which FlushBuffer empties into
 * PageStream. KeepPage turns that stream into a page carrying the latest session values; it looks
 * at PageStream alone, so FlushBuffer has to run before it.
 */
#include "engine/fax/Faxmodem.h"

#include <charconv>

#include "core/io/BitReversal.h"
#include "core/text/StrUtil.h"
#include "engine/fax/T4Lines.h"
#include "engine/log/AbstractLogger.h"

namespace {

constexpr uint8_t Dle = 16;
constexpr uint8_t Etx = 3;

bool StartsWith(std::string_view text, std::string_view prefix) {
    // On a text shorter than the prefix, substr gives just what is there, so the comparison fails
    // without a length check.
    return text.substr(0, prefix.size()) == prefix;
}

// Comma-separated decimals into values, as many as are given; a missing or bad one stays -1.
template <size_t N> void ReadValues(std::string_view text, std::array<int32_t, N>& values) {
    // Clears the previous report first, so that a shorter one leaves no old values behind.
    values.fill(-1);
    for (size_t i = 0; i < N && !text.empty(); ++i) {
        size_t comma = text.find(',');
        std::string item = TrimBlanks(text.substr(0, comma));
        int32_t v = 0;
        auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
        // The whole item must be a number, so "5x" is refused. "0,5,,2" gives 0, 5, -1, 2 and
        // leaves the rest at -1.
        if (ec == std::errc() && !item.empty() && end == item.data() + item.size()) values[i] = v;
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
}

int32_t FirstValue(std::string_view text) {
    std::array<int32_t, 1> value{};
    ReadValues(text, value);
    return value[0];
}

std::unique_ptr<TFaxPage> Analyse(const TxMemoryStream& data, const TDcsValues& dcs) {
    TT4PageScan scan = ScanT4Page(data.Bytes(), DcsValue(dcs, TDcsField::WD));
    auto page = std::make_unique<TFaxPage>();
    page->Lines = scan.Lines;
    page->BadLines = scan.BadLines;
    page->ConsecutiveBadLines = scan.ConsecutiveBadLines;
    page->Width = scan.Width;
    page->WidestLine = scan.WidestLine;
    // Only the part the scan marked as page data is written to the page, without what surrounds
    // it.
    if (scan.DataEnd > scan.DataStart)
        (void)page->Data.Write(data.Bytes().data() + scan.DataStart, scan.DataEnd - scan.DataStart);
    return page;
}

} // namespace

std::optional<std::string> TFaxmodem::NextLine() {
    for (;;) {
        size_t end = Responses.find_first_of("\r\n");
        // An unfinished line stays in Responses until its end arrives.
        if (end == std::string::npos) return std::nullopt;
        std::string line = Responses.substr(0, end);
        size_t next = end + 1;
        // CR LF counts as one line end. If the LF arrives only later, it yields an empty line,
        // which the loop skips.
        if (Responses[end] == '\r' && next < Responses.size() && Responses[next] == '\n') ++next;
        Responses.erase(0, next);
        if (!line.empty()) return line;
    }
}

// Flags are only raised here and never lowered. The tags come in pairs because Class 2 and Class
// 2.0 modems name the same report differently, as with "+FDCS:" and "+FCS:".
TFaxLine TFaxmodem::ParseLine(const std::string& line) {
    std::string_view text = line;
    if (StartsWith(text, "AT")) return TFaxLine::Echo;
    if (StartsWith(text, "+F")) {
        std::string_view rest = text.substr(2);
        // The whole rest is compared, as a prefix test for "CO" would also match "CON".
        if (rest == "CON") {
            FconSeen = true;
            return TFaxLine::Fcon;
        }
        if (rest == "CO") {
            FcoSeen = true;
            return TFaxLine::Fco;
        }
        for (std::string_view tag : {"DCS:", "CS:"}) {
            if (!StartsWith(rest, tag)) continue;
            ReadValues(rest.substr(tag.size()), Dcs);
            DcsReceived = true;
            return TFaxLine::Dcs;
        }
        for (std::string_view tag : {"HNG:", "HS:"}) {
            if (!StartsWith(rest, tag)) continue;
            HangupCode = FirstValue(rest.substr(tag.size()));
            return TFaxLine::Hangup;
        }
        for (std::string_view tag : {"PTS:", "PS:"}) {
            if (!StartsWith(rest, tag)) continue;
            ReadValues(rest.substr(tag.size()), Pts);
            return TFaxLine::Pts;
        }
        for (std::string_view tag : {"TSI:", "CI:"}) {
            if (!StartsWith(rest, tag)) continue;
            std::string id = TrimBlanks(rest.substr(tag.size()));
            // The blanks around the quotes are gone by now, so the quotes can be found at the
            // ends; the second trim removes the padding inside them.
            if (id.size() >= 2 && id.front() == '"' && id.back() == '"') id = id.substr(1, id.size() - 2);
            StationId = TrimBlanks(id);
            return TFaxLine::StationId;
        }
        if (StartsWith(rest, "ET:")) {
            EtCode = FirstValue(rest.substr(3));
            return TFaxLine::Et;
        }
        return TFaxLine::Other;
    }
    if (StartsWith(text, "CONNECT")) {
        ConnectSeen = true;
        return TFaxLine::Connect;
    }
    if (StartsWith(text, "NO CARRIER") || StartsWith(text, "ERROR")) {
        ErrorSeen = true;
        return TFaxLine::Error;
    }
    if (StartsWith(text, "OK")) {
        OkSeen = true;
        return TFaxLine::Ok;
    }
    return TFaxLine::Other;
}

bool TFaxmodem::PageByte(uint8_t b) {
    // The pending mark is a member, so an escape split between two reads is still recognised. The
    // bytes 16 16 store one 16, while 16 3 stores nothing and ends the page.
    if (DlePending) {
        DlePending = false;
        // Returns true with the last bytes still in Buffer, so the page is not complete in
        // PageStream until a flush.
        if (b == Etx) return true;
        // A doubled DLE is one data byte; any other escape is dropped with its DLE.
        if (b != Dle) return false;
    } else if (b == Dle) {
        DlePending = true;
        return false;
    }
    Buffer[BufferCount++] = b;
    // Flushing as soon as the buffer is full guarantees a free place for the next byte.
    if (BufferCount == BufferSize) FlushBuffer();
    return false;
}

void TFaxmodem::FlushBuffer() {
    if (BufferCount == 0) return;
    if (!PageStream) PageStream = std::make_unique<TxMemoryStream>();
    (void)PageStream->Write(Buffer.data(), BufferCount);
    BufferCount = 0;
}

int64_t TFaxmodem::PageBytes() const {
    return (PageStream ? PageStream->Size() : 0) + BufferCount;
}

void TFaxmodem::KeepPage(TAbstractLogger& logger) {
    // The stream is taken over even when the page turns out empty, so the next page starts with a
    // fresh one.
    std::unique_ptr<TxMemoryStream> stream = std::move(PageStream);
    std::unique_ptr<TFaxPage> page;
    if (stream && stream->Size() > 0) {
        page = Analyse(*stream, Dcs);
        // The bits are reversed in place, which leaves the first result untouched because Analyse
        // has written its data to the page's own stream. With 40 bad lines as received and 2
        // reversed, the reversed page wins; on a tie the first stays.
        ReverseBits(stream->Data(), static_cast<size_t>(stream->Size()));
        std::unique_ptr<TFaxPage> reversed = Analyse(*stream, Dcs);
        // An order in which no line was found at all has no bad ones either: it never wins.
        bool better = page->Lines < 1 ? reversed->Lines >= 1
                                      : reversed->Lines >= 1 && reversed->BadLines < page->BadLines;
        if (better) page = std::move(reversed);
    }
    // This keeps the promise the TIFF writer relies on, that each page has at least one line.
    if (!page || page->Lines < 1) {
        logger.Log(3, "Empty page");
        return;
    }
    page->Dcs = Dcs;
    page->StartTime = PageStart;
    page->StationId = StationId;
    Pages.push_back(std::move(page));
}
