#pragma once
// The help context of a window: F1 there opens the help page the context names. The program
// watches F1 for every window (app/HelpTopics.h); a dialog only says which page is its own.

#include <cstdint>

class QWidget;

// The contexts of the dialogs whose design names none.
constexpr uint32_t PreferencesHelpContext = 1330;
constexpr uint32_t StartWizardHelpContext = 2220;
constexpr uint32_t NodelistBrowserHelpContext = 2230;
constexpr uint32_t AddressBoxHelpContext = 2240;
constexpr uint32_t NodeWizzardHelpContext = 2250;
constexpr uint32_t NodelistConfigHelpContext = 2260;

void SetHelpContext(QWidget* window, uint32_t context);
// The context of widget's window; 0 when it has none (a message box carries its own, the main
// window's F1 is Help Topics).
uint32_t HelpContextOf(const QWidget* widget);
