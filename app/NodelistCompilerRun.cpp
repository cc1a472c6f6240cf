/*
 * Drops a compile command that arrives while the window's nested event loop still runs an earlier
 * one, which a plain counter tells.
 */
#include "app/NodelistCompilerRun.h"

#include "config/nodelist/AdvNodeLookup.h"
#include "dialogs/NodelistCompiler.h"

namespace {

int running = 0;

} // namespace

void RunNodelistCompiler(bool autoClose) {
    if (running > 0) return;
    ++running;
    {
        TNodelistCompiler window(autoClose);
        window.exec();
    }
    ClearNodeCache();
    --running;
}
