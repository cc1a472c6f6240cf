#pragma once
// Registry values of the program, kept in the registry store (platform/RegistryStore.h). Keys
// are opened by path and named by a small handle; failures give the caller's "missing" value,
// as the registry did.

#include <cstdint>
#include <string>
#include <string_view>

using THklmKey = int32_t;
constexpr THklmKey InvalidHklmKey = -1;

// Opened for querying: the key must exist.
THklmKey OpenHklmKey(std::string_view path);
// Created when missing and opened for writing.
THklmKey CreateHklmKey(std::string_view path);
void CloseHklmKey(THklmKey key);

bool RegWriteStr(THklmKey key, std::string_view name, std::string_view value);
// At most 249 characters; empty on failure, for a longer value and for an integer value.
std::string RegReadStr(THklmKey key, std::string_view name);
bool RegWriteInt(THklmKey key, std::string_view name, int32_t value);
// -1 on failure and for a string value.
int32_t RegReadInt(THklmKey key, std::string_view name);
