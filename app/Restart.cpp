#include "app/Restart.h"

#include <string>

#include "config/flags/RequestExit.h"
#include "config/ini/MemVorIni.h"
#include "config/store/CfgStore.h"
#include "core/threads/FatalRestart.h"

bool RestartProgram(int delayMs) {
    SaveConfig();
    // The new copy reads mailer.ini as soon as it holds the lock: it must find this run's
    // settings there, not what the file held when this run started. A failed write is reported
    // by the ini layer; the shutdown writes it again.
    (void)WriteMemVorIni();
    if (!StartNewCopy("delay" + std::to_string(delayMs))) return false;
    RequestExit();
    return true;
}
