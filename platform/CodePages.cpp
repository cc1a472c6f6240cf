#include "platform/CodePages.h"

#include <iconv.h>

#include <cstdint>

namespace plat {

std::string OemToAnsi(std::string_view text) {
    iconv_t cd = ::iconv_open("UTF-8", "CP866");
    if (cd == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1))) return std::string(text);
    std::string in(text);
    // A CP866 character takes at most three bytes in UTF-8.
    std::string out(in.size() * 3, '\0');
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    size_t done = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (done == static_cast<size_t>(-1) || inLeft != 0) return std::string(text);
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace plat
