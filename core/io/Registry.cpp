/*
 * Hands out integer handles for registry paths and forwards reads and writes to the platform
 * store. Opening or creating a key enters its path and write permission in a table guarded by
 * keysLock. Read and Write look the handle up there first, and the typed read functions turn a
 * failure or a value of the other type into their "missing" value.
 */
#include "core/io/Registry.h"

#include <map>
#include <mutex>
#include <optional>

#include "platform/Errors.h"
#include "platform/RegistryStore.h"

namespace {

constexpr size_t MaxStringBytes = 250; // terminating zero included

struct OpenKey {
    std::string Path;
    bool Writable;
};

std::mutex keysLock;
std::map<THklmKey, OpenKey> keys;
THklmKey nextKey = 1;

THklmKey AddKey(std::string_view path, bool writable) {
    std::lock_guard lock(keysLock);
    THklmKey key = nextKey++;
    if (nextKey < 1) nextKey = 1;
    keys[key] = OpenKey{std::string(path), writable};
    return key;
}

std::optional<OpenKey> FindKey(THklmKey key) {
    std::lock_guard lock(keysLock);
    auto it = keys.find(key);
    if (it == keys.end()) {
        plat::SetLastError(plat::ErrorInvalidHandle);
        return std::nullopt;
    }
    // A copy, so the store is called without the lock, and closing the handle in another thread
    // cannot take the path away meanwhile.
    return it->second;
}

bool Write(THklmKey key, std::string_view name, const plat::RegistryValue& value) {
    std::optional<OpenKey> open = FindKey(key);
    if (!open) return false;
    // A handle from OpenHklmKey can only read; writing needs one from CreateHklmKey.
    if (!open->Writable) {
        plat::SetLastError(plat::ErrorAccessDenied);
        return false;
    }
    return plat::RegistryWrite(open->Path, name, value);
}

std::optional<plat::RegistryValue> Read(THklmKey key, std::string_view name) {
    std::optional<OpenKey> open = FindKey(key);
    if (!open) return std::nullopt;
    return plat::RegistryRead(open->Path, name);
}

} // namespace

THklmKey OpenHklmKey(std::string_view path) {
    if (!plat::RegistryKeyExists(path)) return InvalidHklmKey;
    return AddKey(path, false);
}

THklmKey CreateHklmKey(std::string_view path) {
    if (!plat::RegistryCreateKey(path)) return InvalidHklmKey;
    return AddKey(path, true);
}

void CloseHklmKey(THklmKey key) {
    std::lock_guard lock(keysLock);
    keys.erase(key);
}

bool RegWriteStr(THklmKey key, std::string_view name, std::string_view value) {
    return Write(key, name, std::string(value));
}

bool RegWriteInt(THklmKey key, std::string_view name, int32_t value) {
    return Write(key, name, value);
}

std::string RegReadStr(THklmKey key, std::string_view name) {
    std::optional<plat::RegistryValue> value = Read(key, name);
    const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
    // The limit counts the terminating zero: 249 bytes make 250 and pass, 250 bytes make 251 and
    // read as empty.
    if (!text || text->size() + 1 > MaxStringBytes) return {};
    return *text;
}

int32_t RegReadInt(THklmKey key, std::string_view name) {
    std::optional<plat::RegistryValue> value = Read(key, name);
    const int32_t* number = value ? std::get_if<int32_t>(&*value) : nullptr;
    // A stored -1 looks the same to the caller as a missing value.
    return number ? *number : -1;
}
