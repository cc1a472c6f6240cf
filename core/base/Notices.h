#pragma once
// Notices and question boxes. Core only asks; the GUI answers through TUiServices, which it
// installs at start-up. Without it notices go to stderr and questions get their default button.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/Messages.h"

// Message-box flags and results, with the values callers pass and compare.
constexpr uint32_t MbOk = 0x0;
constexpr uint32_t MbOkCancel = 0x1;
constexpr uint32_t MbAbortRetryIgnore = 0x2;
constexpr uint32_t MbYesNoCancel = 0x3;
constexpr uint32_t MbYesNo = 0x4;
constexpr uint32_t MbRetryCancel = 0x5;
constexpr uint32_t MbButtonsMask = 0xF;
constexpr uint32_t MbIconHand = 0x10;
constexpr uint32_t MbIconQuestion = 0x20;
constexpr uint32_t MbIconExclamation = 0x30;
constexpr uint32_t MbIconAsterisk = 0x40;
constexpr uint32_t MbDefButton2 = 0x100;
constexpr uint32_t MbDefButton3 = 0x200;
constexpr uint32_t MbDefButtonMask = 0xF00;
constexpr uint32_t MbTaskModal = 0x2000;
constexpr uint32_t MbSetForeground = 0x10000;
constexpr uint32_t MbTopmost = 0x40000;

constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr int IdAbort = 3;
constexpr int IdRetry = 4;
constexpr int IdIgnore = 5;
constexpr int IdYes = 6;
constexpr int IdNo = 7;

// Posted to the application's window (parameter 1, the context id) when F1 is pressed in a box
// that has a help context.
constexpr uint32_t MsgBoxHelpMessage = 0xB01F;

struct TMsgBoxRequest {
    std::string Text;
    uint32_t Flags = MbOk;
    HWND Owner = 0;
    std::string Caption;
    // The caption is the owner's window title (at most 80 characters; the active window when
    // there is no owner).
    bool CaptionFromOwner = false;
    uint32_t HelpContext = 0;
};

class TUiServices {
public:
    virtual ~TUiServices() = default;
    // A borderless notice for about four seconds; returns when it is gone, the caller's window
    // messages handled meanwhile. Main thread only.
    virtual void ShowTimedNotice(const std::string& text) = 0;
    // The button pressed. Main thread only.
    virtual int MessageBox(const TMsgBoxRequest& request) = 0;
    // The desktop's wheel-scroll line count; -1 for a page a notch.
    virtual int WheelScrollLines() = 0;
};

// Not owned; nullptr takes the services away again.
void SetUiServices(TUiServices* services);
TUiServices* UiServices();

// Returns 0.
int ShowTimedNotice(std::string_view text);
void ShowError(std::string_view text, HWND owner = 0);
void ShowNote(std::string_view text, HWND owner = 0);
void ShowInfo(std::string_view text, HWND owner = 0);
void ShowSysError(std::string_view text, HWND owner = 0);

// flags plus task-modal and set-foreground; topmost too without a help context.
int MsgBoxEx(std::string_view text, uint32_t flags, HWND owner, std::string_view caption,
             uint32_t helpContext);
int MsgBoxCaption(std::string_view text, uint32_t flags, HWND owner, std::string_view caption);
int MsgBox(std::string_view text, uint32_t flags, HWND owner);
bool AskYesNoWarn(std::string_view text, HWND owner = 0);
bool AskYesNo(std::string_view text, HWND owner = 0);
bool AskOkCancel(std::string_view text, HWND owner = 0);

// The button a box with these flags has as its default.
int DefaultButton(uint32_t flags);
