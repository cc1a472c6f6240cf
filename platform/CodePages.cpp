/*
 * Converts and checks received text with iconv. Each call opens and closes its own converter, so
 * the two functions share no state. One produces UTF-8 from CP866, the other decodes UTF-8 merely
 * to learn whether it is well formed.
 */
#include "platform/CodePages.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace plat {

namespace {

const iconv_t NoConverter = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));

} // namespace

std::string OemToAnsi(std::string_view text) {
    iconv_t cd = ::iconv_open("UTF-8", "CP866");
    if (cd == NoConverter) return std::string(text);
    std::string in(text);
    // A CP866 character takes at most three bytes in UTF-8.
    std::string out(in.size() * 3, '\0');
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    size_t done = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    // All or nothing: after a failed or partial conversion the caller gets the input bytes, not a
    // half-converted string.
    if (done == static_cast<size_t>(-1) || inLeft != 0) return std::string(text);
    out.resize(out.size() - outLeft);
    return out;
}

bool IsValidUtf8(std::string_view text) {
    iconv_t cd = ::iconv_open("UTF-32LE", "UTF-8");
    if (cd == NoConverter) return false;
    std::string in(text);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    // Empty text skips the loop and counts as valid.
    bool valid = true;
    // Decoded in pieces into a small buffer: only whether every byte decodes counts.
    while (valid && inLeft > 0) {
        char out[1024];
        char* outPtr = out;
        size_t outLeft = sizeof out;
        // E2BIG only means that the buffer is full: it holds 256 UTF-32 characters, and longer
        // text goes on in the next round from inPtr.
        if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) && errno != E2BIG)
            valid = false;
    }
    ::iconv_close(cd);
    return valid;
}

} // namespace plat
