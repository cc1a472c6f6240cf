// The registry store's text file, which the user may edit by hand: a parse prints back to the
// same bytes, and a changed value reads back from the rewritten text while every other value
// keeps its reading.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/RegistryStore.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    plat::RegistryStore store;
    store.Parse(text);
    FuzzCheck(store.Text() == text, "an unchanged store prints back to its bytes");

    // A key and a name taken from the input, so that existing lines are hit as well as new ones.
    const size_t cut = size / 2;
    std::string key = plat::NormalRegistryKey(text.substr(0, std::min<size_t>(cut, 24)));
    std::string name = text.substr(cut, 16);
    if (!plat::IsValidRegistryKey(key) || name.empty()) return 0;
    const plat::RegistryValue other =
        store.Read("Probe\\Other", "Kept").value_or(plat::RegistryValue(int32_t(0)));
    const bool probeHit = SameNoCase(key, "Probe\\Other") && SameNoCase(name, "Kept");

    for (const plat::RegistryValue& value :
         {plat::RegistryValue(std::string("v\r\n=[]\\x")), plat::RegistryValue(int32_t(-7))}) {
        store.Write(key, name, value);
        const std::string written = store.Text();
        plat::RegistryStore again;
        again.Parse(written);
        FuzzCheck(again.Read(key, name) == value, "a written value reads back");
        FuzzCheck(again.Text() == written, "the rewritten store prints back to its bytes");
        FuzzCheck(probeHit ||
                      again.Read("Probe\\Other", "Kept").value_or(plat::RegistryValue(int32_t(0))) == other,
                  "other values keep their reading");
        store.Write(key, name, value);
        FuzzCheck(store.Text() == written, "writing the value held changes nothing");
    }
    return 0;
}
