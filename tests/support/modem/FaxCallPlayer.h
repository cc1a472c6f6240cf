#pragma once
// The far fax machine and the modem's fax firmware of a Class 2 or Class 2.0 call, as the
// receiving DTE sees them: what the modem reports on answer, on each AT+FDR, and the page data.

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/modem/ModemScenario.h"

class TFaxCallPlayer {
public:
    // Reads the page files; throws when one cannot be read.
    explicit TFaxCallPlayer(const TFaxCallScript& script);

    // The report lines after the answer: connection, station id, session parameters.
    std::vector<std::string> AnswerLines() const;
    // The lines that answer an AT+FDR; with a page left they end in "CONNECT" and PageData then
    // gives that page, else they are the hang-up report and the call is over.
    std::vector<std::string> ReceiveLines() const;
    bool PageLeft() const { return next_ < pages_.size(); }
    // The next page as the modem sends it after the DC2: every DLE doubled, DLE ETX at the end.
    std::string TakePageData();
    // The page status and the end-of-page report after a page.
    std::vector<std::string> PageEndLines() const;

private:
    std::string Tag(std::string_view class2, std::string_view class20) const;

    TFaxCallScript script_;
    std::vector<std::string> pages_;
    size_t next_ = 0;
};

// Every DLE (16) doubled and DLE ETX (16 3) appended, as a fax modem frames page data.
std::string StuffFaxData(std::string_view data);
