#pragma once
// The optional system functions exist here without being looked up: file
// attributes and directory search (core/Files.h, core/FindRec.h), waits on several handles
// (platform/Handles.h) and process times (platform/Process.h).

constexpr bool ProcessTimesAvailable = true;
