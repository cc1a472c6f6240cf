#include "app/NodelistCompilerRun.h"

#include <QEventLoop>
#include <QTimer>

#include "config/AdvNodeLookup.h"
#include "config/CompileThread.h"
#include "config/NodeLookup.h"

namespace {

int running = 0;
constexpr int CheckIntervalMs = 100;

} // namespace

// The progress window (and its auto-close option) lands with the main window's views; until
// then the compilation runs without one and reports through the nodelist log.
void RunNodelistCompiler() {
    if (running > 0) return;
    ++running;
    {
        TNodelistCompileSession session(CompileJobFromConfig());
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (session.Finished()) loop.quit();
        });
        check.start(CheckIntervalMs);
        loop.exec();
        const TCompileProgress p = session.Progress();
        NodelistLog(session.StatusText() + ": " + WithThousands(p.Nodes) + " nodes, " + WithThousands(p.Nets) +
                    " nets");
    }
    ClearNodeCache();
    --running;
}
