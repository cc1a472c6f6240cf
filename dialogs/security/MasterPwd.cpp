/*
 * Sets up, changes and removes the key held in the configuration. Each command first checks
 * whether a key is set and returns silently if it does not apply, then asks for confirmation;
 * changing and removing also demand the current password. The key is replaced under the
 * configuration lock, and the save follows after its release.
 */
#include "dialogs/security/MasterPwd.h"

#include "config/flags/RequestExit.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "core/base/WipeMemory.h"
#include "dialogs/SinglPwd.h"
#include "dialogs/security/NewPwdInput.h"
#include "resources/LngIds.h"

namespace {

constexpr uint32_t MasterPasswordHelpContext = 2050;

bool Confirmed(int32_t text, int32_t caption, uint32_t helpContext = 0) {
    return MsgBoxEx(LngStr(text), MbYesNo | MbIconExclamation, 0, LngStr(caption), helpContext) == IdYes;
}

} // namespace

bool MasterPasswordSet() {
    TCfgLock lock;
    return Cfg().HasKey();
}

bool AskCurrentMasterPassword(QWidget* owner) {
    uint16_t checkWord = 0;
    {
        TCfgLock lock;
        // Only the check word is copied under the lock, so that the password prompt does not hold
        // it.
        checkWord = Cfg().KeyCheck;
    }
    if (AskMasterPassword(nullptr, checkWord, owner)) return true;
    // The exit is requested here already, so callers only have to stop when they get false.
    RequestExit();
    return false;
}

// False means either that the input was cancelled and the key kept, or that the save failed and an
// exit was requested.
bool SetNewMasterPassword(QWidget* owner) {
    TCfgKey key{};
    if (!InputNewPassword(key, LngStr(LngEnterNewMasterPassword), false, MasterPasswordHelpContext, owner))
        return false;
    {
        TCfgLock lock;
        Cfg().SetKey(key.data());
    }
    WipeMemory(key.data(), key.size());
    if (SaveConfig(0)) return true;
    RequestExit();
    return false;
}

void MasterPasswordSetUpCommand(QWidget* owner) {
    // Setting up asks for no current password, so it must not run when a key exists; replacing one
    // is left to the change command.
    if (MasterPasswordSet()) return;
    if (!Confirmed(LngSetUpMasterPasswordText, LngSetUpMasterPasswordCaption, MasterPasswordHelpContext))
        return;
    if (SetNewMasterPassword(owner)) ShowInfo(LngStr(LngMasterPasswordSet));
}

void MasterPasswordChangeCommand(QWidget* owner) {
    if (!MasterPasswordSet()) return;
    if (!Confirmed(LngChangeMasterPasswordText, LngChangeMasterPasswordCaption)) return;
    if (!AskCurrentMasterPassword(owner)) return;
    if (SetNewMasterPassword(owner)) ShowInfo(LngStr(LngMasterPasswordChanged));
}

void MasterPasswordRemoveCommand(QWidget* owner) {
    if (!MasterPasswordSet()) return;
    if (!Confirmed(LngRemoveMasterPasswordText, LngRemoveMasterPasswordCaption)) return;
    if (!AskCurrentMasterPassword(owner)) return;
    {
        TCfgLock lock;
        Cfg().SetKey(nullptr);
    }
    if (SaveConfig(0)) ShowInfo(LngStr(LngMasterPasswordRemoved));
}
