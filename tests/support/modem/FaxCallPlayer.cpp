/*
 * Plays a fax call from a script: the report lines in the wording of the chosen class, and the
 * pages as framed data. The pages are loaded up front, and next_ marks the one to send.
 * TakePageData alone moves it on, so the order of calls decides what the other reports say.
 */
#include "tests/support/modem/FaxCallPlayer.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

constexpr char Dle = 16;
constexpr char Etx = 3;

} // namespace

// The bytes 65 16 66 become 65 16 16 66 16 3, so a lone DLE before ETX can only be the end.
std::string StuffFaxData(std::string_view data) {
    std::string out;
    out.reserve(data.size() + data.size() / 64 + 2);
    for (char c : data) {
        out += c;
        if (c == Dle) out += Dle;
    }
    out += Dle;
    out += Etx;
    return out;
}

TFaxCallPlayer::TFaxCallPlayer(const TFaxCallScript& script) : script_(script) {
    for (const std::string& file : script.PageFiles) {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read fax page " + file);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        pages_.push_back(bytes.str());
    }
}

std::string TFaxCallPlayer::Tag(std::string_view class2, std::string_view class20) const {
    return std::string(script_.Class20 ? class20 : class2);
}

std::vector<std::string> TFaxCallPlayer::AnswerLines() const {
    return {Tag("+FCON", "+FCO"), Tag("+FTSI:", "+FCI:") + "\"" + script_.StationId + "\"",
            Tag("+FDCS:", "+FCS:") + script_.Dcs};
}

std::vector<std::string> TFaxCallPlayer::ReceiveLines() const {
    if (!PageLeft()) return {Tag("+FHNG:0", "+FHS:00")};
    if (script_.Class20) return {"CONNECT"};
    return {"+FCFR", Tag("+FDCS:", "+FCS:") + script_.Dcs, "CONNECT"};
}

std::string TFaxCallPlayer::TakePageData() {
    // With no page left, at() throws std::out_of_range, so check PageLeft first.
    return StuffFaxData(pages_.at(next_++));
}

// Call it after TakePageData, when next_ is already past the page sent: of two pages, the first
// reports 0 and the second 2.
std::vector<std::string> TFaxCallPlayer::PageEndLines() const {
    // ET 0: another page of this document follows; 2: the document and the call are done.
    return {Tag("+FPTS:", "+FPS:") + script_.Pts, Tag("+FET:", "+FET:") + (PageLeft() ? "0" : "2")};
}
