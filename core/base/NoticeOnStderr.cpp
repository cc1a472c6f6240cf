/*
 * Writes the text to stderr itself only when a notice service is installed and has not said that
 * it does so.
 */
#include "core/base/NoticeOnStderr.h"

#include <atomic>
#include <iostream>
#include <string>

#include "core/base/Notices.h"

namespace {

std::atomic<bool> noticesOnStderr{false};

} // namespace

void SetNoticesOnStderr(bool value) {
    noticesOnStderr = value;
}

void ShowNoticeAndStderr(std::string_view text) {
    // Without a notice service the notice itself goes to stderr.
    if (UiServices() && !noticesOnStderr) {
        std::string line(text);
        // Line breaks become blanks too, so the notice stays on one line: "a\nb" prints as "a b".
        for (char& c : line)
            if (static_cast<unsigned char>(c) < ' ') c = ' ';
        std::cerr << line << '\n';
    }
    (void)ShowTimedNotice(text);
}
