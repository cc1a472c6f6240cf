#pragma once
// The one call of open(2) by path. Private to platform/: everything else opens files through
// OpenFile (platform/FileOpen.h) or plat::File, so that the name checks cannot be bypassed.

#ifndef KELVO_PLATFORM_INTERNAL
#error "platform/RawOpen.h is private to platform/; open files through platform/FileOpen.h"
#endif

#include <string>

#include "platform/Handles.h"

namespace plat {

// open(2) with O_CLOEXEC added, retried on EINTR; -1 with the last error set (errno kept).
Handle OpenRaw(const std::string& path, int openFlags, unsigned mode);

} // namespace plat
