/*
 * Ends the process through _exit; a waiting parent sees just the low eight bits of the code.
 */
#include "platform/ProcessExit.h"

#include <unistd.h>

namespace plat {

void ExitProcessNow(int code) {
    ::_exit(code);
}

} // namespace plat
