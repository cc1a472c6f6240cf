#pragma once
// Path texts. Paths use "/"; text from stored formats and other mailers may hold "\", which is
// accepted as a separator wherever a path is taken apart. A path is absolute when it begins with
// a separator.

#include <string>
#include <string_view>

bool IsPathSeparator(char c);

// dir, a "/" unless dir is empty or ends with a separator, and name.
std::string MakeFullPath(std::string_view dir, std::string_view name);
// path itself when absolute or when it carries a drive letter (left for the caller to report);
// otherwise path under base.
std::string ResolvePath(std::string_view base, std::string_view path);
// dir without one trailing separator; "/" stays.
std::string StripBackslash(std::string_view dir);
// ext (with its ".") only when the last "." follows the last separator; dir keeps its trailing
// separator.
void SplitPath(std::string_view path, std::string& dir, std::string& name, std::string& ext);
// path with every "\" turned into "/".
std::string ForwardSlashes(std::string_view path);
// True for "X:" at the start: a Windows drive, which has no meaning here.
bool HasDriveLetter(std::string_view path);
