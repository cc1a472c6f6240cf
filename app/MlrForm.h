#pragma once
// The main window.

#include <QMainWindow>

#include <cstdint>
#include <memory>

#include "core/base/MainFolderMonitors.h"

class TMailerForm : public QMainWindow {
public:
    TMailerForm();
    // A reload of mailer.ini changed the colours (5200), the language (5201) or UseSpace (5204).
    void IniChanged(uint32_t msg, intptr_t value);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<TMainFolderMonitors> folderMonitors_;
};

void CreateMailerForm();
void FreeMailerForm();
bool MainFormExists();
TMailerForm* MainForm();
void ShowFirstView();
// Restores the application from minimized and brings it to the front.
void ActivateMainForm();
