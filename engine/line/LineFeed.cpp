/*
 * Answers which lines are running and which dial-up lines are configured, each time from the list
 * concerned and under its lock.
 */
#include <algorithm>
#include <mutex>

#include "config/records/CfgContainer.h"
#include "config/records/DialupRecs.h"
#include "engine/WindowFeed.h"
#include "engine/line/MlrThr.h"

std::vector<TLineEntry> ListedLines() {
    TMailerThreadList& list = MailerThreads();
    std::lock_guard lock(list.Lock());
    std::vector<TLineEntry> lines;
    // The entries borrow their line pointers and may outlast the lines; LineListed tells whether a
    // pointer is still in the list.
    for (const auto& line : list.Items())
        lines.push_back({line.get(), line->LineName(), line->IsDialup(), line->LineId()});
    return lines;
}

bool LineListed(const TMailerThread* line) {
    TMailerThreadList& list = MailerThreads();
    std::lock_guard lock(list.Lock());
    const auto& items = list.Items();
    // Compares addresses without touching the line behind the pointer.
    return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.get() == line; });
}

std::vector<TConfiguredLine> ConfiguredDialupLines() {
    std::vector<TConfiguredLine> lines;
    TCfgLock lock;
    if (!Cfg().Lines) return lines;
    for (int64_t i = 0; i < Cfg().Lines->Count(); ++i) {
        const TElement* line = Cfg().Lines->Element(i);
        lines.push_back({line->Id, line->Name()});
    }
    return lines;
}
