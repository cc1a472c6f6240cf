/*
 * Owns the main window and passes program-wide changes on to every open form. mainForm is empty
 * before CreateMailerForm and after FreeMailerForm, and the functions that show, activate or
 * update the windows do nothing then. ShowFirstView expects the lines to be listed already, as it
 * selects the first of them.
 */
#include "app/MlrForm.h"

#include <QApplication>

#include <memory>

#include "app/mainwindow/MailerForm.h"
#include "app/mainwindow/MailerForms.h"
#include "core/base/LngTools.h"
#include "core/base/MessageIds.h"
#include "core/base/xBase.h"
#include "engine/WindowFeed.h"
#include "widgets/TrayIcon.h"

namespace {

std::unique_ptr<TMailerForm> mainForm;

} // namespace

void CreateMailerForm() {
    mainForm = std::make_unique<TMailerForm>(true, TViewKind::Polls, nullptr);
}

void FreeMailerForm() {
    // The mirrors first, last made first.
    std::vector<TMailerForm*> forms = MailerForms();
    // The walk runs over a copy of the list, so deleting a form cannot disturb it. With main
    // window A and mirrors B and C made in that order, C goes first, then B, and A last.
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if (*it != mainForm.get()) delete *it;
    mainForm.reset();
}

bool MainFormExists() {
    return mainForm != nullptr;
}

TMailerForm* MainForm() {
    return mainForm.get();
}

void ShowFirstView() {
    if (!mainForm) return;
    const std::vector<TLineEntry> lines = ListedLines();
    // With no lines listed the active line is null.
    mainForm->SetActiveLine(lines.empty() ? nullptr : lines.front().Line);
    mainForm->RebuildTabs();
    mainForm->MainTabControlChange();
    mainForm->show();
    // The lists kept by other programs: the nodes before the first poll can use them.
    SendMainMsg(WM_IMPORT_DIALUP_OVERRIDES);
    SendMainMsg(WM_IMPORT_IP_OVERRIDES);
    PostMainMsg(WM_IMPORT_PASSWORDS);
}

void ActivateMainForm() {
    if (!mainForm) return;
    // Only the minimized bit is cleared, so a window that was maximized before it was minimized
    // comes back maximized.
    mainForm->setWindowState((mainForm->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    mainForm->show();
    mainForm->raise();
    mainForm->activateWindow();
}

void IniChanged(uint32_t msg, intptr_t value) {
    if (!mainForm) return;
    switch (msg) {
    case WM_SET_LANGUAGE:
        // The language is switched before the forms translate themselves, and tabs and views are
        // rebuilt after all of them have done so.
        SetLanguage(static_cast<int32_t>(value));
        for (TMailerForm* form : MailerForms()) {
            form->Translate();
            form->UpdateView(false);
        }
        RebuildAllTabs();
        ReselectAllViews();
        break;
    case WM_SET_COLORS:
        for (TMailerForm* form : MailerForms()) form->SetColors();
        break;
    case WM_SET_TIMEOUT_KEY:
        for (TMailerForm* form : MailerForms()) form->ApplyTimeoutShortcut();
        break;
    default:
        break;
    }
}
