/*
 * Gives polls their log names and picks the way a poll tries next, from the phone or the IP ways
 * of its node.
 */
#include "engine/polls/FidoPoll.h"

#include <array>

TFidoPoll::TFidoPoll(std::unique_ptr<TAdvNode> node, uint8_t kind, uint32_t created)
    : Created(created), Node(std::move(node)), Kind(kind) {}

const char* PollReasonName(TPollReason reason) {
    static constexpr std::array<const char*, 7> names{
        "???", "SysShutDown", "OK", "Deleted", "Deleted(all)", "AttachLost", "Node destroyed"};
    auto index = static_cast<size_t>(reason);
    return index < names.size() ? names[index] : names[0];
}

const char* PollKindName(uint8_t kind) {
    switch (kind) {
    case PollKindOutb:
        return "Outb";
    case PollKindCron:
        return "Cron";
    case PollKindManual:
        return "Manual";
    default:
        return "???";
    }
}

const TColl* PollWays(const TAdvNode& node, bool dialup) {
    return dialup ? node.DialupWays.get() : node.IpWays.get();
}

const TAdvNodeData* SelectedWay(const TFidoPoll& poll, bool dialup) {
    const TColl* ways = PollWays(*poll.Node, dialup);
    if (CollCount(ways) == 0) return nullptr;
    int64_t index = poll.SelectedWay;
    // Fresh node data may have fewer ways than before: index 3 with two ways left falls back to
    // the first.
    if (index < 0 || index >= ways->Count()) index = 0;
    return ways->At<TAdvNodeData>(index);
}
