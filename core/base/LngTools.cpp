/*
 * Keeps the language as an id offset and finds texts by binary search in a table that must be
 * sorted by id.
 */
#include "core/base/LngTools.h"

#include <algorithm>

#include "core/text/GlobalFail.h"
#include "resources/LangTables.h"

std::atomic<int32_t> ResLngBase{LngBaseEnglish};

namespace {

// What the system's string loader reports for an id it does not have.
constexpr uint32_t ErrorResourceNameNotFound = 1814;

} // namespace

void SetLanguage(int32_t n) {
    if (n == LngKeepLanguage) return;
    ResLngBase = n == 1 ? LngBaseRussian : LngBaseEnglish;
}

std::string LngStr(int32_t n) {
    // Read once, so the lookup and the error text agree even if the language changes meanwhile.
    const int32_t base = ResLngBase.load();
    // Item 10 is id 1010 in English and 3010 in Russian; 64 bits keep the sum from overflowing.
    const int64_t id = int64_t(n) + base;
    const auto table = LngResources();
    const auto it = std::lower_bound(table.begin(), table.end(), id,
                                     [](const TLngResource& r, int64_t wanted) { return r.id < wanted; });
    if (it == table.end() || it->id != id)
        GlobalFail("LoadString Idx %d Error %d (ResLngBase=%d)", n, ErrorResourceNameNotFound, base);
    if (it->text.empty()) GlobalFail("LoadString Idx %d Error %d (ResLngBase=%d)", n, 0, base);
    return std::string(it->text);
}
