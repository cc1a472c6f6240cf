/*
 * Connects the configuration layer's questions to the Qt dialogs through two sets of callbacks.
 * The master-password and wizard callbacks keep a pointer to the services object, so that object
 * must live until RemoveCfgDialogs replaces both sets with empty ones.
 */
#include "app/CfgDialogs.h"

#include "app/QtUiServices.h"
#include "config/imports/ImportOp.h"
#include "config/store/CfgUi.h"
#include "dialogs/DlgServices.h"
#include "dialogs/Import.h"
#include "dialogs/SinglPwd.h"
#include "dialogs/StartWiz.h"

void InstallCfgDialogs(const TQtUiServices& ui) {
    const TQtUiServices* services = &ui;
    SetCfgUi({.AskMasterPassword =
                  [services](uint16_t checkWord, int refusedKeys, TCfgKey& key) {
                      if (services->Unattended()) return false;
                      // The refusal of the previous key is shown before the prompt opens again; at
                      // the first prompt refusedKeys is 0.
                      if (refusedKeys > 0) RefuseMasterPassword();
                      return AskMasterPassword(&key, checkWord);
                  },
              .RunStartWizard =
                  [services] {
                      if (!services->Unattended()) RunStartWizard();
                  }});
    SetImportUi(
        {.ChooseImport = [](const std::string& caption, int32_t mode) { return ChooseImport(caption, mode); },
         .ChooseFile =
             [](const std::string& title, const std::string& filter) {
                 return DlgServices().ChooseOpenFile(title, filter, nullptr);
             },
         .AskConflict = {}});
}

void RemoveCfgDialogs() {
    SetCfgUi({});
    SetImportUi({});
}
