/*
 * Builds the texts that name a poll's ways, its owner and its selected host. They only read the
 * node and the poll; the scheduler's trace and the polls view both take owner names from here.
 */
#include "engine/polls/PollTexts.h"

#include <vector>

#include "config/nodelist/PhoneTranslate.h"
#include "core/base/xBase.h"
#include "engine/polls/PollColl.h"

namespace {

void AddWays(const TColl* ways, bool ip, bool withFlags, std::vector<std::string>& out) {
    for (int64_t i = 0; i < CollCount(ways); ++i) {
        const auto* way = ways->At<TAdvNodeData>(i);
        // A phone number goes through TranslatePhone for display, while a host is shown as stored.
        std::string text = ip ? way->IpHost : TranslatePhone(way->Phone, false);
        if (withFlags && !way->Flags.empty()) text += "," + way->Flags;
        out.push_back(std::move(text));
    }
}

} // namespace

std::string NodeWaysText(const TAdvNode& node, bool withFlags) {
    std::vector<std::string> parts;
    AddWays(node.IpWays.get(), true, withFlags, parts);
    AddWays(node.DialupWays.get(), false, withFlags, parts);
    std::string text;
    // Two ways "a.b" and "c.d" give "a.b; c.d"; a node without ways gives an empty text.
    for (const std::string& part : parts) {
        if (!text.empty()) text += "; ";
        text += part;
    }
    return text;
}

std::string PollOwnerName(const TPollColl& polls, const TFidoPoll* poll) {
    // A null poll is a programming error and ends in GlobalFail.
    if (!poll) GlobalFail("%s", "PollOwnerName");
    if (poll->Owner.Kind() == TPollOwner::TKind::Daemon) return "TCP/IP Daemon";
    // An owner without a line thread gives an empty name.
    TMailerThread* line = poll->Owner.LineThread();
    return line ? polls.Env().LineName(*line) : std::string();
}

std::string PollIpHost(const TFidoPoll& poll) {
    const TAdvNodeData* way = SelectedWay(poll, false);
    return way ? way->IpHost : std::string();
}
