#pragma once
// "IniLookUp": reloads the in-memory mailer.ini settings when another program changes the file.

// Compares the ini file's write time with the stored one; when it changed, reloads the settings
// (when reload is set) and stores the new time. A file that cannot be read leaves the time alone.
void CheckIniChanged(bool reload);
void StartIniLookUp();
void StopIniLookUp();
