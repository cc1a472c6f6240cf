#pragma once
// Temporary files, created with a unique name and mode 0600 in one step (mkstemps), so nobody
// can slip a file or a link in under the name; the file is used through the descriptor created.

#include <string>

#include "platform/File.h"

namespace plat {

// dir/prefixXXXXXX.tmp, opened for reading and writing; invalid with the last error set on
// failure. Closing the file leaves it in place.
File CreateTempFile(const std::string& dir, const std::string& prefix, std::string& name);

} // namespace plat
