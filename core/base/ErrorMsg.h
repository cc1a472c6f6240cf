#pragma once
// The per-thread error text that a failed call leaves for its caller: a worker's text is cleared
// when read, the main thread's stays.

#include <cstdint>
#include <string>

void SetErrorMsg(const std::string& text);
void ClearErrorMsg();
std::string GetErrorMsg();
std::string FormatSysError(const std::string& name, uint32_t code);
void SetSysErrorMsg(const std::string& name);

bool IsMainThread();
