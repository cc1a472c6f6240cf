#include "app/MlrForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>

#include <cstdio>
#include <memory>

#include "app/FlagFiles.h"
#include "app/QtMainThreadCalls.h"
#include "config/ini/MemVorIni.h"
#include "config/store/CfgStore.h"
#include "core/base/xBase.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"
#include "widgets/TranslateForm.h"

namespace {

std::unique_ptr<TMailerForm> mainForm;

} // namespace

TMailerForm::TMailerForm() {
    setObjectName("MailerForm");
    QMenu* system = menuBar()->addMenu(QString());
    system->setObjectName("mSystem");
    QAction* exit = system->addAction(QString());
    exit->setObjectName("mfExit");
    connect(exit, &QAction::triggered, this, &QWidget::close);
    TranslateForm(this, LngFormMainWindow);
    resize(800, 560);
    // The outbound change recomputes the polls once they exist here; until then it only watches.
    folderMonitors_ = std::make_unique<TMainFolderMonitors>(
        std::make_shared<TQtMainThreadCalls>(), [] { PeriodicFlagFiles(true); }, nullptr);
    auto ini = MemVorIni();
    folderMonitors_->Apply({ini->FlagsDir, GetOutboundDir(), ini->QuickScan},
                           [](const std::string& error) { std::fprintf(stderr, "%s\n", error.c_str()); });
}

void TMailerForm::IniChanged(uint32_t msg, intptr_t value) {
    if (msg != WM_SET_LANGUAGE) return;
    SetLanguage(static_cast<int32_t>(value));
    TranslateForm(this, LngFormMainWindow);
}

void TMailerForm::closeEvent(QCloseEvent* event) {
    ExitRequested = true;
    // Ends every wait for an external program before the shutdown order runs.
    if (ClosingEvent) SetEvt(ClosingEvent);
    event->accept();
    QApplication::quit();
}

void CreateMailerForm() {
    mainForm = std::make_unique<TMailerForm>();
}
void FreeMailerForm() {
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
    mainForm->show();
    // The lists kept by other programs: the nodes before the first poll can use them.
    SendMainMsg(WM_IMPORT_DIALUP_OVERRIDES);
    SendMainMsg(WM_IMPORT_IP_OVERRIDES);
    PostMainMsg(WM_IMPORT_PASSWORDS);
}

void ActivateMainForm() {
    if (!mainForm) return;
    mainForm->setWindowState((mainForm->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    mainForm->show();
    mainForm->raise();
    mainForm->activateWindow();
}
