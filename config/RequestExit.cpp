#include "config/RequestExit.h"

#include "core/MessageIds.h"
#include "core/Messages.h"

void RequestExit() {
    ExitRequested = true;
    // The dispatcher passes it to the main window when there is one.
    PostMainMsg(WM_CLOSE);
}
