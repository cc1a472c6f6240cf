// A program whose dispatcher handler fails, for the fatal-error restart test of the dispatcher.
// Started with a "DELAY" word (as the restart starts it) it records its arguments and ends.

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/MsgDispatcher.h"
#include "config/records/CfgContainer.h"
#include "core/base/MessageIds.h"
#include "core/threads/FatalRestart.h"

int main(int argc, char** argv) {
    std::string out = std::getenv("PROBE_OUT") ? std::getenv("PROBE_OUT") : ".";
    if (argc > 1 && std::strcmp(argv[1], "DELAY") == 0) {
        std::ofstream(out + "/args.txt") << argv[1];
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TrapsLogPath = out + "/traps.log";
    SetCfg(std::make_unique<TCfgContainer>());
    CreateMsgDispatcher();
    MsgDispatcher()->SetHandledObserver([](TWinMsg&) { throw std::runtime_error("handler failed"); });
    PostMainMsg(WM_UPDATE_VIEWS);
    QCoreApplication::processEvents();
    return 0; // not reached: the failed handler restarts the program
}
