#pragma once
// Reading another mailer's configuration or password file into import records.

#include <string>

#include "config/imports/ImportRecs.h"

// Includes nested deeper than this are skipped.
constexpr int MaxImportIncludeDepth = 16;

// Kinds 1-4 read the text configuration (ImportAlienCfg), 5 the FrontDoor password file; 6, the
// MainDoor file, is refused (its stored password form is not known): false with the reason in
// errText and a log line. Another kind is an internal error.
[[nodiscard]] bool DoImportAlienCfg(const std::string& fileName, TImportRecs& recs, int32_t kind,
                                    TImportDefaultAddr& def, std::string* errText);
// One text configuration of any kind 1-4, 7, 8 and the files it includes, each read once;
// a file that cannot be opened gives nothing.
void ImportAlienCfg(const std::string& fileName, TImportRecs& recs, TImportKind kind,
                    TImportDefaultAddr& def);
// FrontDoor password.fd: records of 18 bytes until a short read.
void ImportFrontDoorPasswords(const std::string& fileName, TImportRecs& recs);

// Adds a record for addr whose override text goes to the dial-up or the TCP/IP side by its
// first item.
void InsertIDovr(TImportRecs& recs, const TFidoAddress& addr, const std::string& text,
                 const TImportDefaultAddr& def);
