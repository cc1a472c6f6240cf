/*
 * Cuts string-table texts into grid titles and form entries; the grid fillers and the form parser
 * share SplitLngTokens, so empty pieces follow one rule in both.
 */
#include "core/base/LngTools.h"

#include "core/text/StrUtil.h"

std::vector<std::string> SplitLngTokens(std::string_view tokens) {
    std::vector<std::string> result;
    std::string text(tokens);
    while (!text.empty()) result.push_back(CutToken(text, '|'));
    return result;
}

void LngGridColTitles(const TGridCellSetter& setCell, int32_t n) {
    int col = 0;
    for (const std::string& title : SplitLngTokens(LngStr(n))) setCell(col++, 0, " " + title);
}

void LngGridRowTitles(const TGridCellSetter& setCell, int32_t n) {
    int row = 0;
    for (const std::string& title : SplitLngTokens(LngStr(n))) setCell(0, row++, " " + title);
}

TFormText ParseFormText(std::string_view text) {
    TFormText form;
    bool first = true;
    // The first pass runs even for an empty text, which gives an empty caption and no lines.
    while (!text.empty() || first) {
        const size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            // CR LF counts as one line end; taken as two it would add an empty entry after the
            // line.
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            text.remove_prefix(end + (crlf ? 2 : 1));
        }
        if (first) {
            form.caption = std::string(line);
            first = false;
            continue;
        }
        TFormTextLine entry;
        std::vector<std::string> pieces = SplitLngTokens(line);
        // "OkBtn|OK|Accept" gives component OkBtn, first OK and further {Accept}; an empty line
        // still adds an entry, with its fields empty.
        if (!pieces.empty()) entry.component = std::move(pieces[0]);
        if (pieces.size() > 1) entry.first = std::move(pieces[1]);
        if (pieces.size() > 2) entry.further.assign(pieces.begin() + 2, pieces.end());
        form.lines.push_back(std::move(entry));
    }
    return form;
}
