#pragma once
// The interface language. Every caption and message lives in the string tables twice, once per
// language, and the code asks for it by a language-neutral number N: the text is resource
// N + ResLngBase. Form texts (N 10-46) caption a whole form from one string: line 1 is the form's
// caption, every further line a component name and its texts, separated by "|".

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Notices.h"
#include "core/text/Format.h"

constexpr int32_t LngBaseEnglish = 1000;
constexpr int32_t LngBaseRussian = 3000;
// Given to SetLanguage, leaves the language as it is.
constexpr int32_t LngKeepLanguage = INT32_MAX;

// 1000 (English, the value at start) or 3000 (Russian). Changed on the main thread only; worker
// threads read it when they format messages.
extern std::atomic<int32_t> ResLngBase;

// 1 selects Russian, LngKeepLanguage changes nothing, any other value selects English.
void SetLanguage(int32_t n);

// The text of item n in the current language. A missing or empty item is an error of the tables:
// GlobalFail "LoadString Idx %d Error %d (ResLngBase=%d)".
std::string LngStr(int32_t n);

// LngStr (n) used as the format string; outside text goes only in the arguments.
template <typename... Args> std::string FormatLng(int32_t n, const Args&... args) {
    return Format(LngStr(n), args...);
}

// The notices and questions of Notices.h with the text of item n.
void ShowErrorLng(int32_t n, HWND owner = 0);
void ShowInfoLng(int32_t n, HWND owner = 0);
// True for Yes.
bool ConfirmLng(int32_t n, HWND owner = 0);
// True for OK.
bool OkCancelLng(int32_t n, HWND owner = 0);

// ShowError of FormatLng (n, args...).
template <typename... Args> void ShowErrorFmtLng(int32_t n, HWND owner, const Args&... args) {
    ShowError(FormatLng(n, args...), owner);
}

// Writes the text of one grid cell; the table-editing grid gives one, a test its own.
using TGridCellSetter = std::function<void(int col, int row, const std::string& text)>;

// The "|"-separated titles of item n, each with one blank before it, into row 0 from column 0 on
// (LngGridColTitles) or into column 0 from row 0 on (LngGridRowTitles).
void LngGridColTitles(const TGridCellSetter& setCell, int32_t n);
void LngGridRowTitles(const TGridCellSetter& setCell, int32_t n);

// The "|"-separated pieces of a text, cut one after the other until nothing is left: "|a|b" gives
// "", "a", "b"; a trailing "|" adds no empty piece.
std::vector<std::string> SplitLngTokens(std::string_view text);

struct TFormTextLine {
    std::string component;
    std::string first;                // empty when the line gives no text
    std::vector<std::string> further; // the texts after the first, in order
};

struct TFormText {
    std::string caption;
    std::vector<TFormTextLine> lines;
};

// A form text split into its caption and component lines (line ends LF, CR LF or CR).
TFormText ParseFormText(std::string_view text);
