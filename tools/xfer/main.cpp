// kelvo-xfer: one transfer session of one protocol over one transport, with plain file callbacks
// in place of the engine.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Events.h"
#include "core/text/Format.h"
#include "core/base/Ticks.h"
#include "platform/DirectoryCalls.h"
#include "lines/SerialPort.h"
#include "platform/Signals.h"
#include "protocols/FTS1.h"
#include "protocols/ProtocolLoop.h"
#include "tools/xfer/ReceivedFiles.h"
#include "lines/DescriptorPort.h"
#include "tools/xfer/XferLog.h"
#include "tools/xfer/XferOptions.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr uint32_t StepWaitMs = 100;
constexpr int DrainWaitMs = 5000;

int Usage(const std::string& error) {
    std::fprintf(stderr, "kelvo-xfer: %s\n", error.c_str());
    std::fprintf(stderr, "usage: kelvo-xfer PROTOCOL --stdio|--tty PATH|--connect HOST:PORT|--listen [HOST:]PORT "
                         "[--send PATH]... [--recv DIR] [--partial DIR] [options]\n");
    return ExitUsage;
}

// The session's last bytes (the final ACK) must leave before the port closes.
void DrainOutput(TPort& port) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DrainWaitMs);
    while (port.OutUsed() > 0 && port.DCD() && std::chrono::steady_clock::now() < deadline) {
        WaitEvt(port.OutEmptyEvent(), 50);
    }
}

int RunFts1(const TXferOptions& o, TPort& port, TXferLog& log) {
    TReceivedFiles files(o.RecvDir, o.PartialDir, log);
    auto protocol = CreateFTS1Protocol(port);
    protocol->LogFile = &log;
    protocol->LineSpeed = o.Speed;
    protocol->Originator = o.Caller.value_or(false);
    auto started = std::chrono::steady_clock::now();
    protocol->Start([&](TBaseProtocol& p) { return files.Accept(p); },
                    [&](TBaseProtocol& p, TReceiveDisposition d) { files.Finish(p, d); }, nullptr, nullptr);

    auto lastProgress = started;
    uint64_t seen = 0;
    auto giveUp = [&] {
        uint64_t now = files.Bytes + files.Completed + (protocol->RxBatch ? protocol->RxBatch->Position : 0);
        if (now != seen) {
            seen = now;
            lastProgress = std::chrono::steady_clock::now();
        }
        return o.TimeoutSecs > 0 && std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(o.TimeoutSecs);
    };
    bool ended = RunProtocolPass(*protocol, StepWaitMs, giveUp);
    if (!ended) {
        log.Line("No progress for " + std::to_string(o.TimeoutSecs) + " s, giving up");
        protocol->Cancel();
        protocol->NextStep();
    }
    DrainOutput(port);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string result(ProtocolResultText(protocol->Result));
    log.Line("Result: " + result);
    if (protocol->AddressAccepted() == false || protocol->PasswordAccepted() == false)
        log.Line("Checks failed: the received files are from an unprotected session");
    auto cps = secs > 0 ? static_cast<uint64_t>(static_cast<double>(files.Bytes) / secs) : files.Bytes;
    std::string summary = Format("sent 0 files 0 bytes, received %d files %d bytes, %.3f s, CPS %d, result %s\n",
                                 files.Completed, files.Bytes, secs, cps, result);
    std::fputs(summary.c_str(), stdout);
    std::fflush(stdout);
    bool ok = ended && protocol->Result == TProtocolResult::Ok && files.Failed == 0;
    return ok ? ExitOk : ExitFailed;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = ParseXferOptions(args, error);
    if (!options) return Usage(error);
    const TXferOptions& o = *options;
    if (o.Protocol != "fts1") return Usage("only fts1 is built so far");
    if (!o.Send.empty()) return Usage("fts1 only receives");
    if (o.RecvDir.empty()) return Usage("fts1 needs --recv DIR");
    bool builtTransport = o.Transport == TXferTransport::Stdio || o.Transport == TXferTransport::Tty;
    if (!builtTransport || o.Niagara) return Usage("only --stdio and --tty are built so far");
    if (plat::DirectoryState(o.RecvDir) != 1) return Usage("no directory " + o.RecvDir);
    if (!o.PartialDir.empty() && plat::DirectoryState(o.PartialDir) != 1) return Usage("no directory " + o.PartialDir);

    plat::IgnoreBrokenPipe();
    StartTickThread();
    int rc;
    {
        TXferLog log(o);
        std::unique_ptr<TPort> port;
        if (o.Transport == TXferTransport::Tty) {
            plat::SerialLineSettings line;
            if (o.Speed > 0) line.Speed = static_cast<int32_t>(o.Speed);
            std::string openError;
            port = OpenSerialPort(o.TtyPath, line, o.IgnoreCarrier, openError);
            if (!port) {
                std::fprintf(stderr, "kelvo-xfer: %s\n", openError.c_str());
                StopTickThread();
                return ExitFailed;
            }
        } else {
            port = std::make_unique<TDescriptorPort>(0, 1);
        }
        rc = RunFts1(o, *port, log);
    }
    StopTickThread();
    return rc;
}
