#pragma once
// Facts about the running system and program.

#include <string>

namespace plat {

// The host name; empty when it cannot be had.
std::string HostName();
// The program file (/proc/self/exe resolved); "/proc/self/exe" itself when it cannot be read,
// which still starts the same program.
std::string ExecutablePath();
// The directory of /proc/self/exe; empty when it cannot be read.
std::string ExecutableDir();
// ${XDG_DATA_HOME:-$HOME/.local/share}/kelvo: the program's folder for data that belongs to no
// configuration directory (on Windows a folder beside the Windows directory).
std::string DataHomeDir();

} // namespace plat
