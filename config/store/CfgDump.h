#pragma once
// A readable text of the configuration, one record per line and one line per element or item,
// for the dump tool and for comparing configurations. Secrets (session passwords, request
// passwords, link keys and the master key) are never shown, only whether they are set.

#include <string>

class TAdvObject;
class TCfgContainer;

std::string DumpConfig(const TCfgContainer& cfg);
// One stored object and what it holds.
std::string DumpRecord(const TAdvObject& rec);
