/*
 * Routes notices and questions to the installed services or, without them, to stderr. The question
 * functions fill a TMsgBoxRequest for Ask, which returns the button pressed or, with no services,
 * the one DefaultButton derives from the flags; the notice functions end in ShowTimedNotice.
 * services is a plain pointer, so whoever installs the object must keep it alive until it is
 * replaced.
 */
#include "core/base/Notices.h"

#include <atomic>
#include <iostream>

namespace {

std::atomic<TUiServices*> services{nullptr};

// Control characters of outside text never reach a terminal raw.
std::string Printable(std::string_view text) {
    std::string out;
    // The cast keeps bytes from 0x80 up, as in UTF-8, from comparing as negative and turning into
    // '?'.
    for (char c : text) out += static_cast<unsigned char>(c) < ' ' && c != '\n' ? '?' : c;
    return out;
}

int Ask(TMsgBoxRequest request) {
    if (TUiServices* ui = services.load()) return ui->MessageBox(request);
    int answer = DefaultButton(request.Flags);
    std::cerr << Printable(request.Caption) << (request.Caption.empty() ? "" : ": ")
              << Printable(request.Text) << " [answered " << answer << "]\n";
    return answer;
}

} // namespace

void SetUiServices(TUiServices* ui) {
    services = ui;
}
TUiServices* UiServices() {
    return services.load();
}

int DefaultButton(uint32_t flags) {
    // Rows follow button kinds 0 to 5. Two-button rows repeat the second button, so a third-button
    // default still names one the box has.
    static constexpr int buttons[][3] = {
        {IdOk, IdOk, IdOk},      {IdOk, IdCancel, IdCancel}, {IdAbort, IdRetry, IdIgnore},
        {IdYes, IdNo, IdCancel}, {IdYes, IdNo, IdNo},        {IdRetry, IdCancel, IdCancel},
    };
    uint32_t kind = flags & MbButtonsMask;
    if (kind > 5) kind = 0;
    uint32_t which = (flags & MbDefButtonMask) >> 8;
    // MbYesNo | MbDefButton2 is 0x104: row 4, column 1, so IdNo. A default position past the third
    // falls back to the first button.
    return buttons[kind][which > 2 ? 0 : which];
}

int ShowTimedNotice(std::string_view text) {
    if (TUiServices* ui = services.load())
        ui->ShowTimedNotice(std::string(text));
    else
        std::cerr << Printable(text) << '\n';
    return 0;
}

void ShowError(std::string_view text, HWND) {
    ShowTimedNotice(text);
}
void ShowNote(std::string_view text, HWND) {
    ShowTimedNotice(text);
}
void ShowInfo(std::string_view text, HWND) {
    ShowTimedNotice(text);
}
void ShowSysError(std::string_view text, HWND) {
    ShowTimedNotice(text);
}

int MsgBoxEx(std::string_view text, uint32_t flags, HWND owner, std::string_view caption,
             uint32_t helpContext) {
    TMsgBoxRequest request;
    request.Text = std::string(text);
    request.Flags = flags | MbTaskModal | MbSetForeground | (helpContext == 0 ? MbTopmost : 0);
    request.Owner = owner;
    request.Caption = std::string(caption);
    request.HelpContext = helpContext;
    return Ask(request);
}

int MsgBoxCaption(std::string_view text, uint32_t flags, HWND owner, std::string_view caption) {
    return MsgBoxEx(text, flags, owner, caption, 0);
}

int MsgBox(std::string_view text, uint32_t flags, HWND owner) {
    TMsgBoxRequest request;
    request.Text = std::string(text);
    request.Flags = flags | MbTaskModal | MbSetForeground | MbTopmost;
    request.Owner = owner;
    request.CaptionFromOwner = true;
    return Ask(request);
}

// Without services this and the two questions below return true: their flags name no default
// button, so the first one, Yes or OK, is the answer.
bool AskYesNoWarn(std::string_view text, HWND owner) {
    return MsgBox(text, MbYesNo | MbIconExclamation, owner) == IdYes;
}
bool AskYesNo(std::string_view text, HWND owner) {
    return MsgBox(text, MbYesNo | MbIconQuestion, owner) == IdYes;
}
bool AskOkCancel(std::string_view text, HWND owner) {
    return MsgBox(text, MbOkCancel | MbIconQuestion, owner) == IdOk;
}
