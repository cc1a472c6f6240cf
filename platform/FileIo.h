#pragma once
// Reading, writing and positioning an open descriptor, with failures recorded as the thread's
// last error (platform/Errors.h). Files are opened by platform/FileOpen.h.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Handles.h"

namespace plat {

// Whole transfers: a read returns the bytes read (fewer only at the end of the file), -1 on
// failure; a write returns false unless every byte was written.
int64_t ReadHandle(Handle h, void* buf, size_t n);
// One read call (again when a signal interrupted it): the bytes it gave, -1 on failure.
int64_t ReadOnce(Handle h, void* buf, size_t n);
bool WriteHandle(Handle h, const void* buf, size_t n);
// whence: 0 from the start, 1 from the current position, 2 from the end; -1 on failure.
int64_t SeekHandle(Handle h, int64_t offset, int whence);
int64_t HandleSize(Handle h);
bool TruncateHandle(Handle h, int64_t size);
bool SyncHandle(Handle h);

} // namespace plat

namespace plat {

// The last-write time of a file in 100 ns units since 1601 (the resolution the file system keeps).
bool FileWriteTime(const std::string& path, uint64_t& fileTime);

} // namespace plat
