/*
 * Opens, closes and unwraps the port of a line, and lets the session's poll go. A new port is tied
 * to the line's wake event before it becomes port_. Each change of port_ here is made under
 * portLock_, while opening and closing run outside it. A failed opening sets CloseLine, which
 * makes the state cycle end the line at msInit.
 */
#include "config/ini/MemVorIni.h"
#include "config/records/CfgContainer.h"
#include "engine/line/MlrThr.h"
#include "lines/NiagaraPort.h"
#include "lines/SerialPort.h"

namespace {

constexpr uint32_t DefaultPollRetrySecs = 100;

} // namespace

// The configured serial port of a dial-up line, taking back a kept line when one is given; nil
// with the reason in error.
std::unique_ptr<TPort> OpenConfiguredLinePort(int32_t lineId, std::string& error,
                                              const std::optional<TKeptSerialLine>& kept) {
    // A copy of the record is taken, so the configuration lock is free again before the device is
    // opened. It stays nil when the line or its port is not found.
    std::unique_ptr<TPortRec> rec;
    {
        TCfgLock lock;
        const auto* line = static_cast<const TLineRec*>(Cfg().Lines->GetById(lineId));
        if (line) {
            if (const auto* port = static_cast<const TPortRec*>(Cfg().Ports->GetById(line->Refs.PortId)))
                rec.reset(static_cast<TPortRec*>(port->Copy().release()));
        }
    }
    if (!rec) {
        error = "no port configured";
        return nullptr;
    }
    plat::SerialLineSettings settings;
    settings.Speed = rec->Speed;
    settings.DataBits = rec->DataBits;
    settings.Parity = rec->Parity;
    settings.StopBits = rec->StopBits;
    settings.CtsRts = rec->CtsRts;
    settings.XonXoff = rec->XonXoff;
    // A device without modem lines (a simulated modem) has them on the channel its configuration
    // names.
    const int32_t number = rec->PortIndex + 1;
    auto port = OpenSerialPort(SerialDevicePath(number), settings, false, error, plat::DefaultLockDir,
                               SerialModemLinesPath(number), kept);
    if (port) {
        port->SetBPS(rec->Speed);
        port->SetPortIndex(rec->PortIndex);
        // The index counts from 0 and the number from 1: index 2 is port number 3.
        port->SetPortNumber(rec->PortIndex + 1);
    }
    return port;
}

bool TMailerThread::OpenLinePort() {
    std::unique_ptr<TPort> port;
    if (PortOpener) {
        port = PortOpener(*this);
    } else {
        std::string error;
        // Without a session there is no kept line to take back.
        port = OpenConfiguredLinePort(lineId_, error, session_ ? session_->ExtApp.KeptLine : std::nullopt);
        if (!port) Log(0, Format("Can't open port: %s", error));
    }
    if (!port) return false;
    // Tied before the port is put in place, so a carrier change or port error can end the wait in
    // LetsSleep.
    port->SetCarrierEvent(&wakeEvent_);
    port->SetErrorEvent(&wakeEvent_);
    std::lock_guard lock(portLock_);
    port_ = std::move(port);
    MarkDisplayChanged();
    return true;
}

void TMailerThread::OpenOrCloseLine() {
    if (OpenLinePort()) return;
    Log(0, "Failed to open port - shutting down line");
    CloseLine = true;
}

void TMailerThread::ClosePort() {
    std::unique_ptr<TPort> port;
    {
        std::lock_guard lock(portLock_);
        // From here on others find no port, and the closing goes on without the lock. The port
        // itself is destroyed on return.
        port = std::move(port_);
    }
    if (!port) return;
    // Saved in the session because the port will be gone.
    session_->RemoteHost = port->RemoteAddr();
    if (session_->LinkLayerInserted) {
        FreeNiagaraPort(port);
        session_->LinkLayerInserted = false;
    }
    port->SetCarrierEvent(nullptr);
    port->SetErrorEvent(nullptr);
    MarkDisplayChanged();
}

void TMailerThread::RemoveLinkLayer() {
    if (!session_->LinkLayerInserted) return;
    std::unique_ptr<TPort> port;
    {
        std::lock_guard lock(portLock_);
        port = std::move(port_);
    }
    // port_ is nil during this call, so code that takes portLock_ meanwhile must cope with a line
    // that has no port.
    FreeNiagaraPort(port);
    session_->LinkLayerInserted = false;
    std::lock_guard lock(portLock_);
    port_ = std::move(port);
}

void TMailerThread::ReleaseSessionPoll() {
    TFidoPoll* poll = session_->Poll;
    if (!poll) return;
    TLinePolls& polls = *LineServices().Polls;
    polls.ReleasePoll(*poll);
    std::optional<int32_t> interval = eventProcessor_->IntegerAtom(AtomIntervalBetweenPolls);
    int32_t retry = MemVorIni()->PollsFlags.Retry;
    // The event's interval comes first, even when it is 0, then a positive Retry, then the
    // default: with no event and Retry 0 the timer gets 100 seconds.
    uint32_t secs = interval ? static_cast<uint32_t>(*interval)
                             : (retry > 0 ? static_cast<uint32_t>(retry) : DefaultPollRetrySecs);
    polls.Lock();
    SetTimerSecsRandom(pollIntervalTimer_, secs);
    polls.Unlock();
    // With the pointer cleared, a second call returns early and does not release the poll twice.
    session_->Poll = nullptr;
}
