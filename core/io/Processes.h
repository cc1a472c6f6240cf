#pragma once
// Starting external programs from a command-line text. The process is waitable with
// plat::WaitForHandles; exit code, termination and times go through platform/Process.h.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Handles.h"
#include "platform/Spawn.h"

// Creation flags as callers pass them.
constexpr uint32_t CreateSuspendedFlag = 0x4;
constexpr uint32_t DetachedProcessFlag = 0x8;
constexpr uint32_t NormalPriorityClass = 0x20;
constexpr uint32_t IdlePriorityClass = 0x40;
constexpr uint32_t HighPriorityClass = 0x80;
constexpr uint32_t RealtimePriorityClass = 0x100;

// Show states of a started program: hidden, minimized without activation, shown without
// activation. A Linux program has no such state; callers still log the one they chose.
constexpr int ShowHidden = 0;
constexpr int ShowMinNoActive = 1;
constexpr int ShowNoActivate = 2;

struct TProcessInformation {
    plat::Process Process;
    uint32_t ProcessId = 0;
};

// Starts cmdLine (split into arguments by Windows rules, no shell) with env ("NAME=value"
// entries; nullptr: our environment) in dir (empty: ours). inherit names the descriptors the
// program keeps; every other one above 2 is closed in it. The low priority class raises its
// niceness, the high and real-time ones lower it where we may (else it runs at ours). False
// with the thread's error text set.
[[nodiscard]] bool ExecProcess(std::string_view cmdLine, TProcessInformation& procInfo,
                               const std::vector<std::string>* env, int show, uint32_t flags,
                               std::span<const plat::Handle> inherit, std::string_view dir);
// The same with the argument vector given, argv[0] naming the program.
[[nodiscard]] bool ExecProcessArgs(const std::vector<std::string>& argv, TProcessInformation& procInfo,
                                   const std::vector<std::string>* env, int show, uint32_t flags,
                                   std::span<const plat::Handle> inherit, std::string_view dir);

// The command interpreter's argument vector for a command text: /bin/sh -c command.
std::vector<std::string> ShellCommandArgs(std::string_view command);
// value as one word for /bin/sh: in single quotes, a quote inside written '\''. Every value
// from outside that is put into a command for the shell goes through it.
std::string ShellQuote(std::string_view value);
// Started suspended, our environment and directory, nothing inherited.
[[nodiscard]] bool ExecSuspended(std::string_view cmdLine, TProcessInformation& procInfo, int show);

bool ResumeProcess(TProcessInformation& procInfo);
// Closes the process and forgets it (a running program goes on).
void CloseProcessInfo(TProcessInformation& procInfo);
