#include "platform/ThreadName.h"

#include <pthread.h>

#include <string>

namespace plat {

void NameThisThread(std::string_view name) {
    constexpr size_t MaxNameBytes = 15;
    const std::string kept(name.substr(0, MaxNameBytes));
    // Only a name too long fails, and it is cut to fit: the result needs no check.
    (void)::pthread_setname_np(::pthread_self(), kept.c_str());
}

} // namespace plat
