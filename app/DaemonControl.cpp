/*
 * Turns the TCP/IP daemon on or off, depending on whether it runs at the call.
 */
#include "app/DaemonControl.h"

#include "app/LineControl.h"
#include "core/base/MessageIds.h"
#include "core/base/xBase.h"
#include "engine/Mailer.h"
#include "resources/LngIds.h"

bool ToggleDaemon(bool askFirst) {
    bool done = true;
    if (DaemonRunning()) {
        if (askFirst && MsgBox(LngStr(LngShutdownDaemon), MbOkCancel | MbIconQuestion, 0) != IdOk)
            return false;
        StopDaemon(ProcessLineMessages);
    } else {
        done = RunDaemon();
    }
    // Posted after a failed start too; a declined shutdown has returned before.
    PostLinesChanged();
    return done;
}
