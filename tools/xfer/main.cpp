// kelvo-xfer: one transfer session of one protocol over one transport, with plain file callbacks
// in place of the engine.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/threads/Ticks.h"
#include "platform/DirectoryCalls.h"
#include "platform/Signals.h"
#include "tools/xfer/XferLog.h"
#include "tools/xfer/XferOptions.h"
#include "tools/xfer/XferProtocols.h"
#include "tools/xfer/XferSession.h"
#include "tools/xfer/XferTransport.h"

namespace {

// Returns the exit status, so that main can print the error and leave in one statement.
int Usage(const std::string& error) {
    std::fprintf(stderr, "kelvo-xfer: %s\n", error.c_str());
    std::fprintf(stderr,
                 "usage: kelvo-xfer PROTOCOL --stdio|--tty PATH|--connect HOST:PORT|--listen [HOST:]PORT "
                 "[--send PATH]... [--recv DIR] [--partial DIR] [options]\n");
    return XferExitUsage;
}

// Empty paths are options that were not given and pass.
std::string CheckDirectories(const TXferOptions& o) {
    if (!o.RecvDir.empty() && plat::DirectoryState(o.RecvDir) != 1) return "no directory " + o.RecvDir;
    if (!o.PartialDir.empty() && plat::DirectoryState(o.PartialDir) != 1)
        return "no directory " + o.PartialDir;
    return {};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = ParseXferOptions(args, error);
    if (!options) return Usage(error);
    const TXferOptions& o = *options;
    error = CheckXferProtocolOptions(o);
    // The directories are looked at only once the options fit the protocol, so the first error is
    // the one shown.
    if (error.empty()) error = CheckDirectories(o);
    if (!error.empty()) return Usage(error);

    // A write to a peer that has gone then fails with an error instead of ending the process.
    plat::IgnoreBrokenPipe();
    StartTickThread();
    // Stays the result when the port cannot be opened.
    int rc = XferExitFailed;
    {
        // The block frees the protocol, then the port, then the log, in reverse order of creation:
        // the protocol refers to both others. All are gone before the transport is closed.
        TXferLog log(o);
        auto port = OpenXferPort(o, error);
        if (port) {
            auto protocol = CreateXferProtocol(o, *port);
            rc = RunXferSession(o, *protocol, *port, log);
        } else {
            std::fprintf(stderr, "kelvo-xfer: %s\n", error.c_str());
        }
    }
    // Also needed when opening failed, as the daemon may be running by then.
    CloseXferTransport();
    StopTickThread();
    return rc;
}
