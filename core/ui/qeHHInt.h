#pragma once
// Help pages. Help is a set of HTML pages per language that the GUI shows; core
// keeps the call and a hook that the GUI installs. Without the hook or without the pages the first
// call fails, sets HtmlHelpFailed, and every later call fails at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

constexpr uint32_t HhDisplayToc = 1;
constexpr uint32_t HhHelpContext = 15;
constexpr uint32_t HhInitialize = 28;
constexpr uint32_t HhUninitialize = 29;

extern std::atomic<bool> HtmlHelpFailed;

// Shows the help page for the command; returns what the GUI returns (-1 for a failure).
using THtmlHelpHook =
    std::function<int(intptr_t window, const std::string& file, uint32_t command, uintptr_t data)>;
void SetHtmlHelpHook(THtmlHelpHook hook);
// Back to the state at start: no hook, not tried, not failed (a test starts from there).
void ResetHtmlHelp();

// file may carry a topic after "::"; the pages are found when the part before it exists.
int CallHtmlHelp(intptr_t window, std::string_view file, uint32_t command, uintptr_t data);
