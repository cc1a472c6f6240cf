#include "config/flags/RequestExit.h"

#include "core/base/xBase.h"

void RequestExit() {
    ExitRequested = true;
    // The dispatcher passes it to the main window when there is one.
    PostMainMsg(WM_CLOSE);
}
