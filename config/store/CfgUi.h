#pragma once
// The dialogs that the configuration store runs while it loads: the master-password prompt and the
// first-run wizard. The program installs them at start-up on the main thread; a missing hook
// takes the answer noted at each.

#include <cstdint>
#include <functional>
#include <string>

#include "config/records/CfgContainer.h"

struct TCfgUi {
    // Asks for the master password of an enciphered config.bin. Answers true with the key whose
    // DesCheckWord is checkWord, false when the user gave up. refusedKeys counts the keys that
    // passed the check word but did not open the file during this load. Missing: an enciphered
    // file cannot be loaded.
    std::function<bool(uint16_t checkWord, int refusedKeys, TCfgKey& key)> AskMasterPassword;
    // The first-run wizard, run when there is no config.bin; it leaves its answers in
    // StartWizAnswers. Missing: the defaults are built as if it had been cancelled.
    std::function<void()> RunStartWizard;
};

void SetCfgUi(TCfgUi ui);
const TCfgUi& CfgUi();
