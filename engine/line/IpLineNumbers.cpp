#include "engine/line/IpLineNumbers.h"

#include <functional>
#include <mutex>
#include <queue>
#include <vector>

namespace {

std::mutex numbersLock;
// Every number up to highest is held by a line or waits in returned.
int32_t highest = 0;
std::priority_queue<int32_t, std::vector<int32_t>, std::greater<>> returned;

} // namespace

int32_t TakeIpLineNumber() {
    std::lock_guard guard(numbersLock);
    if (returned.empty()) return ++highest;
    const int32_t number = returned.top();
    returned.pop();
    return number;
}

void GiveBackIpLineNumber(int32_t number) {
    std::lock_guard guard(numbersLock);
    returned.push(number);
}
