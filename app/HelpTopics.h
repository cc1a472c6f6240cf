#pragma once
// The user guide behind Help: Help Topics opens its contents, F1 in a dialog or a message box
// the section of that window's help context, both in the chosen help language. Requests come as
// MsgBoxHelpMessage to the dispatcher window (WParam the command, LParam the context), so that
// a modal box asks for help without knowing who shows it.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

constexpr intptr_t HelpCommandContext = 1;
constexpr intptr_t HelpCommandContents = 3;

struct THelpTopic {
    uint32_t Context;
    std::string_view Anchor;
};
std::span<const THelpTopic> HelpTopics();
// The guide's anchor of a help context; empty when the guide has no section for it.
std::string HelpAnchor(uint32_t context);

void ShowHelp(intptr_t command, intptr_t context);

// Opens the guide's pages on the desktop and watches F1 in every window that has a help
// context; once, after the application object exists.
void InstallHelp();
void RemoveHelp();

class QUrl;
// What hands a page to the desktop (QDesktopServices by default; a test records the URL).
// True when the desktop took it. An empty opener goes back to the desktop.
using THelpPageOpener = std::function<bool(const QUrl&)>;
void SetHelpPageOpener(THelpPageOpener opener);
