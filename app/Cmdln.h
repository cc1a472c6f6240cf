#pragma once
// The command line: its text rebuilt from the arguments, and its switches ("-NEW", "-I:file").

#include <string>
#include <string_view>
#include <vector>

constexpr char QuotedBlankMarker = '\x05';
constexpr int MaxSwitches = 10;
// A switch is kept in a short string.
constexpr size_t MaxSwitchLength = 255;

std::string BuildCommandLine(const std::vector<std::string>& args);
// Turns every blank inside double quotes into the marker; true when the quotes are balanced.
bool MarkQuotedBlanks(std::string& text);
int SwitchCount(std::string_view text);
std::vector<std::string> ExtractSwitches(std::string_view text);
// The text after the first ':' without double quotes; 1 when the switch has no ':'.
int SwitchValue(std::string_view sw, std::string& value);

int CharPos(char c, std::string_view s);
// 0 for a word without ':', 1 for a word with one or more.
int ColonKind(std::string_view word);
std::string UnquoteWord(std::string_view word);
int CountWords(std::string_view text);
std::vector<std::string> ExtractWords(std::string_view text);

// The start delay of a command line in milliseconds: 0 without a "DELAY" word. "DELAY" counts
// where a word begins, or inside one when only digits follow it ("-Xdelay1500"): a "-I:" path
// that holds the letters is no delay.
int StartDelayMs(std::string_view commandLine);
bool HasDelayWord(std::string_view commandLine);
bool HasNewSwitch(std::string_view commandLine);

struct TIniSwitch {
    // In the case it was given, made absolute from the current directory so that a copy started
    // elsewhere (a restart) reads the same file; empty without a switch.
    std::string File;
    // Longer than a switch may be: cutting it would name another file.
    bool TooLong = false;
};
TIniSwitch ReadIniSwitch(std::string_view commandLine, std::string_view currentDir);
