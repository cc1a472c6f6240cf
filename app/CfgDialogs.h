#pragma once
// Hands the configuration layer its dialogs: the master-password prompt and the first-run wizard
// while the configuration loads, the import chooser and the file dialog of the imports.

class TQtUiServices;

// Where nobody can answer, the wizard is not shown (the defaults are built) and the prompt gives
// up at once.
void InstallCfgDialogs(const TQtUiServices& ui);
void RemoveCfgDialogs();
