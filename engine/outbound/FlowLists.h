#pragma once
// Flow lists: text files naming one file to send a line. A line may begin with "^" (delete the
// file after sending) or "#" (truncate it after sending); ";" starts a comment and "~" marks a
// line already sent. Lists are read whole and rewritten to a temporary file that is renamed over
// the old one, so a crash leaves the old list or the new one, never a mix; a sent file's line is
// only marked, in place.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The line trimmed and stripped of its prefix; empty when it is no live line. The action is the
// prefix's: 0 none, 1 "^", 2 "#".
uint8_t ParseFlowLine(std::string& line);
// The prefix that writes an action back: "^" for 1, "#" for 2, none for the others.
std::string_view FlowLinePrefix(uint8_t action);
// The file a live line names: kept when absolute (a drive letter is left for the caller to
// report), else under the outbound root. "\" separators of lines written on Windows are read as
// "/".
std::string ResolveFlowName(std::string_view root, std::string_view name);

// The lines of the list, their ends (CR LF, LF, CR) removed. False with the thread's error text
// set when it cannot be read; missing is then true for a list that does not exist.
bool ReadFlowList(const std::string& path, std::vector<std::string>& lines, bool& missing);
// Marks the live lines for which sent holds (given each line as ParseFlowLine leaves it) as
// sent, in place: the first character of each becomes "~". Only lines that hold upperName (the
// file's name in upper case) in any case are asked, since a list can be long and a session marks
// a line of it for every file it sends. One byte written a line cannot leave a torn list, so the
// list is neither copied nor synced; a crash loses at most a mark, and that file is sent again.
// False with the thread's error text set (missing as for ReadFlowList); marked tells whether a
// line was marked.
bool MarkFlowLinesSent(const std::string& path, std::string_view upperName,
                       const std::function<bool(const std::string&)>& sent, bool& marked, bool& missing);
// Replaces the list by the lines, each ended by CR LF, through a temporary file and a rename. A
// new list is created with its directories. False with the thread's error text set.
bool WriteFlowList(const std::string& path, const std::vector<std::string>& lines);
// No live line in it (also a list of size 0); false for a list that cannot be read.
bool FlowListIsEmpty(const std::string& path);
