#pragma once
// The master password from the Config menu: set up, changed and removed. The key and its check
// word live in the configuration; every change is saved at once, so that config.bin is
// enciphered (or plain again) from that moment on.

class QWidget;

// Asks for the master password in force. A wrong or cancelled answer closes the program
// (RequestExit) and answers false.
bool AskCurrentMasterPassword(QWidget* owner = nullptr);
// Asks for a new master password, stores its key and check word and saves. False when the input
// was cancelled, or when the save failed (the program then closes).
bool SetNewMasterPassword(QWidget* owner = nullptr);

void MasterPasswordSetUpCommand(QWidget* owner = nullptr);
void MasterPasswordChangeCommand(QWidget* owner = nullptr);
void MasterPasswordRemoveCommand(QWidget* owner = nullptr);

// Whether a master key is set; the menu offers Set Up without one, Change and Remove with one.
bool MasterPasswordSet();
