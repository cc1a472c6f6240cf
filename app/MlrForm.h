#pragma once
// The main window.

#include <QMainWindow>

class TMailerForm : public QMainWindow {
public:
    TMailerForm();

protected:
    void closeEvent(QCloseEvent* event) override;
};

void CreateMailerForm();
void FreeMailerForm();
bool MainFormExists();
TMailerForm* MainForm();
void ShowFirstView();
// Asks the main window to close (the shutdown order then runs) and marks the exit as requested.
void RequestExit();
// Restores the application from minimized and brings it to the front.
void ActivateMainForm();
