#pragma once
// The auxiliary list files named in the configuration (passwords, dial-up and TCP/IP nodes),
// read at run time into the imported lists. Each read writes its messages and a summary to the
// import log; a file that we do not own, or that other users can write, is logged and skipped,
// since these files hold session passwords and steer where calls go. A file its group may write
// is skipped too, unless that group is the owner's own private group.

#include <cstdint>
#include <functional>
#include <string>

#include "config/records/NodeRecs.h"

// Lines "addresses|password"; INCLUDE lines name more files, each read once.
void ImportPasswordList();
// Lines "address|override" of fileName (already joined to the home directory) into target.
// False when the file is missing or refused: target is then left as it was.
bool ImportNodeOverrides(TAbsNodeOvrColl& target, const std::string& fileName, bool dialup);
// Read the nodes file of the side and exchange the imported list; then the node caches are
// emptied and the line menus rebuilt.
void ImportDialupOverrides();
void ImportIPOverrides();

// Whether the group of a group-writable list file is its owner's own private group. The system
// answers unless a test sets its own; an empty check restores the system's.
using TPrivateGroupCheck = std::function<bool(uint32_t group)>;
void SetPrivateGroupCheck(TPrivateGroupCheck check);
