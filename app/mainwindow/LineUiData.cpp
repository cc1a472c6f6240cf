/*
 * Holds one record for each line pointer, in a map that this file owns. LineUi makes a record on
 * the first request, FindLineUi only looks, and DropLineUi must run when a line is freed, or a
 * later line at the same address would inherit the old log and clock.
 */
#include "app/mainwindow/LineUiData.h"

#include <map>

namespace {

std::map<TMailerThread*, std::unique_ptr<TLineUiData>>& Lines() {
    static std::map<TMailerThread*, std::unique_ptr<TLineUiData>> lines;
    return lines;
}

} // namespace

TLineUiData& LineUi(TMailerThread* line, int paneWidth, int paneHeight) {
    auto& data = Lines()[line];
    if (!data) {
        data = std::make_unique<TLineUiData>();
        data->Tx = std::make_unique<TTermData>(paneWidth, paneHeight);
        data->Rx = std::make_unique<TTermData>(paneWidth, paneHeight);
    }
    return *data;
}

TLineUiData* FindLineUi(TMailerThread* line) {
    auto at = Lines().find(line);
    return at == Lines().end() ? nullptr : at->second.get();
}

void DropLineUi(TMailerThread* line) {
    Lines().erase(line);
}

void AppendLogLines(TStringColl& log, const std::string& text, int max) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        // "a\r\nb\n" gives "a" and "b": the CR goes, and a closing LF adds no empty line.
        if (stop > start && text[stop - 1] == '\r') --stop;
        log.Add(std::string_view(text).substr(start, stop - start));
        start = end + 1;
    }
    while (log.Count() > max) log.FreeAt(0);
}
