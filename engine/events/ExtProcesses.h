#pragma once
// Every external command of the program starts here: the prefixes of a command text, the file
// flags and sounds it may stand for, the start with its priority, and the logging and reaping
// of the programs' ends.

#include <cstdint>
#include <string>
#include <string_view>

class TAbstractLogger;
class TProcessNfo;

// The most programs one owner may have running.
constexpr int64_t MaxOwnerProcesses = 32;

struct TCommandPrefixes {
    // 32 normal, 64 low, 128 high, 256 real-time.
    uint32_t PriorityClass = 32;
    bool Detached = false;
    // 0 hidden, 1 minimised, 2 normal.
    int Show = 1;
    // The command names a flag file to create.
    bool FileFlag = false;
};

// Takes the prefixes off the front of command: "!" shown, "?" hidden, ">" a file flag (the rest
// names it); then "*" real-time, "+" high, "<" low, and "?" after a hidden one for detached.
// False for an empty command.
bool ParseCommandPrefixes(std::string& command, TCommandPrefixes& prefixes);

// Runs a command, sets a file flag or plays a sound, logging through logger.
bool AttToExec(std::string_view command, TAbstractLogger& logger);

// Starts the command: a program file (a path to an executable, or a name ending ".exe") with
// its arguments split by Windows rules; anything else through /bin/sh. The program joins the
// logger's process list.
void RunProcess(std::string_view command, TAbstractLogger& logger, uint32_t priorityClass, int show,
                bool detached);

// A program file runs by itself: a path to an executable, or a name that ends ".exe" as the
// stored Windows configurations write them.
bool IsProgramFile(std::string_view word);
// The directory of a program file when it exists, else empty: the program runs there.
std::string ProgramDir(const std::string& program);

// The exit line of an ended program (with its times), or why there is none.
void LogProcessExit(TAbstractLogger& logger, TProcessNfo& process, bool withName, std::string_view name);
// Logs the ended programs of the logger's list and moves them to the program-wide list.
void ReapLoggerProcesses(TAbstractLogger& logger);
// When the logger's owner ends: reaps, then hands the running programs to the program-wide list.
void LeaveProcesses(TAbstractLogger& logger);
// At most once in 120 seconds: closes and drops the ended programs of the program-wide list.
void ReapProcesses();

// The thread's error text, when there is one, at level 0. True when there was one.
bool LogThreadErrorTo(TAbstractLogger& logger);
