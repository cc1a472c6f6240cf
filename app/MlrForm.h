#pragma once
// The main window's place in the program's life: made hidden before the lines start, shown
// with its first view once they run, freed (with its mirrors) before they stop.

#include <cstdint>

#include "app/mainwindow/MailerForm.h"

void CreateMailerForm();
void FreeMailerForm();
bool MainFormExists();
TMailerForm* MainForm();
void ShowFirstView();
// Restores the application from minimized and brings it to the front.
void ActivateMainForm();
// A reload of mailer.ini changed the colours (5200), the language (5201) or UseSpace (5204):
// every window follows.
void IniChanged(uint32_t msg, intptr_t value);
