#pragma once
// The texts a fax call is logged with: the hang-up, page-status and end-of-page codes of Class 2
// and 2.0, and the lines of the DCS report.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/fax/FaxPage.h"

std::string FaxHangupText(int32_t code);
std::string FaxPtsText(int32_t code);
std::string FaxEtText(int32_t code);
// The session parameters, one text a line; the optional ones only when given.
std::vector<std::string> DcsReportLines(const TDcsValues& dcs);
