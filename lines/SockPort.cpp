#include "lines/SockPort.h"

#include <cerrno>
#include <utility>

#include "core/ftn/IpAddress.h"
#include "lines/IpMonitor.h"
#include "lines/SockDaemon.h"
#include "platform/Sockets.h"

TSockInThread::TSockInThread(TSockPort& port) : TInThread(port), sock_(port) {}

plat::SocketRead TSockInThread::Receive(uint8_t* buffer, int32_t size) {
    // Input that is there already is taken without a wait first, as output is sent.
    if (!Terminated && !sock_.Released()) {
        const int32_t got = plat::ReceiveNow(sock_.Handle(), buffer, size);
        if (got > 0) return plat::SocketRead{got, false, false, 0};
        if (got == 0) return plat::SocketRead{0, true, false, 0};
        if (errno != EAGAIN && errno != EWOULDBLOCK) return plat::SocketRead{0, false, false, errno};
    }
    return plat::ReceiveSome(sock_.Handle(), buffer, size, sock_.WakeEvent().Descriptor());
}

int32_t TSockInThread::Read(uint8_t* buffer, int32_t size) {
    if (Terminated) return 0;
    if (sock_.IsGone()) {
        // Nothing more will come; wait to be released or closed instead of spinning.
        WaitEvtInf(sock_.WakeEvent());
        return 0;
    }
    plat::SocketRead r = Receive(buffer, size);
    if (r.Woken) return 0;
    if (r.Error != 0 || r.Eof) {
        sock_.LineGone(r.Error);
        return 0;
    }
    IpMonInputBytes += static_cast<uint32_t>(r.Count);
    if (TTelnetFilter* filter = sock_.Filter()) return filter->FilterInput(buffer, r.Count);
    return r.Count;
}

TSockOutThread::TSockOutThread(TSockPort& port) : TOutThread(port), sock_(port) {}

plat::IoOutcome TSockOutThread::Send(const uint8_t* buffer, int32_t size) {
    // A socket with room takes the block without a wait first; only a full one, or a port that
    // closes or is lent out (whose wake must end the wait), waits.
    if (!Terminated && !sock_.Released()) {
        const int32_t sent = plat::SendNow(sock_.Handle(), buffer, size);
        if (sent > 0) return plat::IoOutcome{sent, false, 0};
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return plat::IoOutcome{0, false, errno};
    }
    return plat::SendSome(sock_.Handle(), buffer, size, sock_.WakeEvent().Descriptor());
}

bool TSockOutThread::SendStaged() {
    while (stagedPos_ < stagedLen_) {
        if (sock_.IsGone()) {
            stagedPos_ = stagedLen_ = 0;
            return false;
        }
        plat::IoOutcome io = Send(telnetStaging_ + stagedPos_, stagedLen_ - stagedPos_);
        if (io.Woken) return false;
        if (io.Error != 0) {
            sock_.LineGone(io.Error);
            return false;
        }
        IpMonOutputBytes += static_cast<uint32_t>(io.Count);
        stagedPos_ += io.Count;
    }
    stagedPos_ = stagedLen_ = 0;
    return true;
}

int32_t TSockOutThread::Write(const uint8_t* buffer, int32_t size) {
    // The bytes of a lost line go nowhere, so that writers do not stall.
    if (sock_.IsGone()) return size;
    std::lock_guard guard(sock_.TelnetLock());
    if (!sock_.Filter()) {
        plat::IoOutcome io = Send(buffer, size);
        if (io.Error != 0) {
            sock_.LineGone(io.Error);
            return size;
        }
        IpMonOutputBytes += static_cast<uint32_t>(io.Count);
        return io.Count;
    }
    if (!SendStaged()) return sock_.IsGone() ? size : 0;
    int32_t produced = 0;
    const int32_t consumed = encoder_.Encode(buffer, size, telnetStaging_, TelnetStagingSize, produced);
    stagedLen_ = produced;
    // Staged bytes left by a wake go out first next time.
    SendStaged();
    return consumed;
}

TSockPort::TSockPort(TSockHandle socket, uint8_t core, int32_t tcpPort)
    : socket_(std::move(socket)), tcpPort_(tcpPort), core_(core) {
    handle_ = socket_.get();
    plat::SetNoDelay(handle_);
    portNumber_ = portIndex_ = tcpPort;
    if (core == CoreTelnet)
        filter_ = std::make_unique<TTelnetFilter>([this](std::string_view bytes) {
            SendDirect(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
        });
    AttachThreads(std::make_unique<TSockInThread>(*this), std::make_unique<TSockOutThread>(*this));
    {
        std::lock_guard guard(statusLock_);
        cts_ = dsr_ = true;
        dcd_ = true;
        UpdateLamps();
    }
    carrier_ = true;
    if (filter_) filter_->SendOffers();
    StartThreads();
}

TSockPort::~TSockPort() {
    ShutdownPort();
}

bool TSockPort::SendDirect(const uint8_t* data, int32_t size) {
    std::lock_guard guard(telnetLock_);
    int32_t sent = 0;
    while (sent < size) {
        if (gone_) return false;
        plat::IoOutcome io = plat::SendSome(handle_, data + sent, size - sent, stopEvent_.Descriptor());
        if (io.Woken) return false;
        if (io.Error != 0) {
            LineGone(io.Error);
            return false;
        }
        IpMonOutputBytes += static_cast<uint32_t>(io.Count);
        sent += io.Count;
    }
    return true;
}

int32_t TSockPort::SendAtOnce(const uint8_t* data, int32_t size) {
    // The telnet encoding is the output thread's; a port lent out or gone sends nothing here. A
    // full socket leaves the bytes to the output thread; a failed send is the line's end, as
    // there.
    if (filter_ || gone_ || Released()) return 0;
    const int32_t sent = plat::SendNow(handle_, data, size);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) LineGone(errno);
    if (sent <= 0) return 0;
    IpMonOutputBytes += static_cast<uint32_t>(sent);
    return sent;
}

void TSockPort::LineGone(int error) {
    if (gone_.exchange(true)) return;
    if (error != 0)
        AddComError(std::make_unique<TComError>(static_cast<uint32_t>(plat::WsaErrorFromErrno(error)), 0, 0,
                                                static_cast<uint32_t>(outCount_.load())));
    std::lock_guard guard(statusLock_);
    dcd_ = false;
    UpdateLamps();
}

void TSockPort::StopDevice() {
    // Both directions end, so that nothing stays blocked on the socket.
    if (socket_.valid()) plat::ShutdownSocket(socket_.get());
}

void TSockPort::CloseDevice() {
    handle_ = -1;
    socket_.Close();
    filter_.reset();
    if (holdsSlot_) ReturnDaemonSlot(incoming_);
    if (std::exchange(holdsPeerSlot_, false)) ReturnPeerSlot(slotPeer_);
}

void TSockPort::ReacquireDevice() {
    carrier_ = dcd_.load();
    ResumeWorkers(false);
}

std::unique_ptr<TSockPort> CreateSockPort(TSockHandle socket, uint8_t core, int32_t tcpPort) {
    uint32_t peer = 0;
    const bool known = plat::PeerAddress(socket.get(), peer);
    auto port = std::make_unique<TSockPort>(std::move(socket), core, tcpPort);
    if (known) port->SetRemoteAddr(IpToStr(peer));
    return port;
}

std::unique_ptr<TSockPort> CreateSockPort(plat::UniqueFd socket, uint8_t core, int32_t tcpPort) {
    return CreateSockPort(TSockHandle(std::move(socket)), core, tcpPort);
}
