/*
 * Creates a temporary file by letting mkostemps fill in the unique part of the name, and returns
 * it open.
 */
#include "platform/SecureTempFile.h"

#include <fcntl.h>
#include <stdlib.h>

#include "platform/Errors.h"

namespace plat {

File CreateTempFile(const std::string& dir, const std::string& prefix, std::string& name) {
    constexpr std::string_view suffix = ".tmp";
    std::string pattern = (dir.empty() ? std::string(".") : dir);
    if (pattern.back() != '/') pattern += '/';
    pattern += prefix + "XXXXXX" + std::string(suffix);
    // Replaces the six X in place, which is why it needs a writable buffer and the suffix length,
    // here 4.
    int fd = ::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        FailWithErrno();
        return File();
    }
    // Set only on success; a failure leaves the caller's string alone.
    name = pattern;
    return File(UniqueFd(fd));
}

} // namespace plat
