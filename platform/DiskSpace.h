#pragma once
// The room left on the file system that holds a path.

#include <cstdint>
#include <string>

namespace plat {

// Bytes an unprivileged writer may still use under path; -1 with the last error set when the
// path cannot be examined.
int64_t FreeDiskBytes(const std::string& path);

} // namespace plat
