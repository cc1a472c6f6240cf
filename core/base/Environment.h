#pragma once
// The program's view of its environment: variables, the computer name, the folder that stood
// beside the Windows directory, and the file types known to the desktop.

#include <string>
#include <string_view>
#include <vector>

// Empty when unset.
std::string GetEnvVar(std::string_view name);
// At most 15 characters; empty on failure.
std::string GetComputerNameStr();
// ${XDG_DATA_HOME:-$HOME/.local/share}/kelvo.
std::string GetWindowsDir();

// The open-dialog filter: "description (*.ext)|*.ext" for every extension the system's media
// types name, joined by "|", then "All Files (*.*)|*.*". Built on first use.
std::string GetFileTypeFilter();
// ext with its ".", compared in upper case.
bool IsKnownFileExt(std::string_view ext);
void DropFileTypeFilter();

struct TFileTypes {
    std::string Filter;
    std::vector<std::string> UpperExtensions; // sorted, each with its "."
};
// The filter and the extensions of a media-types table ("type ext1 ext2 ..." lines).
TFileTypes FileTypesFromMediaTable(std::string_view table);
