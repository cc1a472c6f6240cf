/*
 * Takes TCP calls on the listening ports and either turns them into ports for the main thread or
 * turns them away as busy. A listener thread waits for its socket, its stop event or the next
 * pending close, then accepts calls in a run until none is waiting. A call that gets a slot
 * becomes a port in the acceptor's queue, and the acceptor thread moves that queue out and posts
 * one message per port. The listeners share the count of free slots and the queue, and change both
 * under the acceptor's queue lock.
 */
#include "lines/SockListen.h"

#include <cerrno>

#include "core/ftn/IpAddress.h"
#include "lines/BinkpCommand.h"
#include "lines/DescriptorBudget.h"
#include "lines/SockDaemon.h"
#include "lines/WinsockErrors.h"
#include "platform/DescriptorLimit.h"
#include "platform/Errors.h"
#include "platform/Handles.h"
#include "platform/Sockets.h"

TInSockMgr::TInSockMgr() : T_Thread("Socket Acceptor"), event_(CreateEvtA()) {}

TInSockMgr::~TInSockMgr() {
    // Declared outside the locked block, so the ports left over are destroyed only after the lock
    // is released.
    std::deque<std::unique_ptr<TSockPort>> left;
    {
        std::lock_guard guard(queueLock_);
        left.swap(queue_);
    }
}

void TInSockMgr::InvokeExec() {
    WaitEvtInf(event_);
    // Ports still queued at this point stay there for the destructor to close.
    if (Terminated) return;
    std::deque<std::unique_ptr<TSockPort>> taken;
    {
        std::lock_guard guard(queueLock_);
        // One wake may stand for several queued ports, so the whole queue is taken; posting then
        // runs without the lock and does not hold up the listeners.
        taken.swap(queue_);
    }
    for (auto& port : taken) {
        auto line = std::make_unique<TNewIpInLine>();
        line->Typ = port->Core();
        line->TcpPort = port->TcpPort();
        // The move comes last because the two lines before it still read from the port.
        line->Port = std::move(port);
        PostMainMsgObj(WM_IP_INCOMING, std::move(line));
    }
}

std::unique_ptr<TSockListen> TSockListen::Create(TInSockMgr& acceptor, uint8_t typ, int32_t tcpPort,
                                                 uint32_t bindAddress) {
    TSockHandle socket(plat::NewStreamSocket());
    // Accept calls until nothing is waiting, so a blocking socket would hang the thread there,
    // away from its stop event and its pending closes.
    if (!socket.valid() || !plat::SetSocketBlocking(socket.get(), false) ||
        !plat::ListenOn(socket.get(), bindAddress, static_cast<uint16_t>(tcpPort), ListenBacklog)) {
        const int err = errno;
        DaemonLog(
            0, Format("Cannot listen on %s:%d: %s", IpToStr(bindAddress), tcpPort, SocketErrorReason(err)));
        return nullptr;
    }
    return std::unique_ptr<TSockListen>(new TSockListen(acceptor, typ, tcpPort, std::move(socket)));
}

TSockListen::TSockListen(TInSockMgr& acceptor, uint8_t typ, int32_t tcpPort, TSockHandle socket)
    : T_Thread("Socket Listener"), acceptor_(acceptor), typ_(typ), tcpPort_(tcpPort),
      socket_(std::move(socket)), stop_(CreateEvt(false)), spare_(plat::OpenSpareDescriptor()) {}

TSockListen::~TSockListen() {
    // Callers still waiting for their delayed close are closed now, without the rest of the delay.
    closing_.clear();
    CloseAndZero(stop_);
}

std::string TSockListen::BusyAnswer(uint8_t typ) {
    switch (typ) {
    case CoreRawEmsi:
    case CoreTelnet:
        return BusyText;
    case CoreBinkp:
        return MakeBinkpCommand(TBinkpCmd::M_BSY, BinkpBusyText);
    default:
        GlobalFail("TSockListen.ThreadExec unknown \"Typ\"");
    }
}

// Looking at the front is enough: each entry gets the same delay when it is appended, so the
// deadlines are in ascending order.
void TSockListen::CloseExpired() {
    const auto now = std::chrono::steady_clock::now();
    while (!closing_.empty() && closing_.front().At <= now) closing_.pop_front();
}

void TSockListen::InvokeExec() {
    int timeout = -1;
    if (!closing_.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            closing_.front().At - std::chrono::steady_clock::now());
        // The cast drops fractions, so 12.7 ms left becomes 12 and the added 1 makes the wait 13,
        // past the deadline instead of just short of it. An entry overdue by 2 ms would give -1,
        // the value passed when no close is pending; the max turns it into 0.
        timeout = static_cast<int>(std::max<int64_t>(0, left.count() + 1));
    }
    const int ready = plat::WaitReadable(socket_.get(), stop_.Descriptor(), timeout);
    CloseExpired();
    if (Terminated || ready == 2) return;
    if (ready < 0) {
        DaemonLog(0, Format("Listener on port %d failed: %s", tcpPort_, SocketErrorReason(errno)));
        Terminated = true;
        return;
    }
    // A flood is taken in runs, one wait for many calls.
    if (ready == 1)
        for (int i = 0; i < AcceptRun && !Terminated; ++i)
            if (!Accept()) break;
}

bool TSockListen::Accept() {
    uint32_t peer = 0;
    plat::UniqueFd fd = plat::AcceptConnection(socket_.get(), peer);
    if (!fd) {
        // Saved first, since the logging below may change errno.
        const int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK) return false;
        // Out of descriptors is passing; anything else ends the listener.
        if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
            DaemonLog(0, Format("Accept on port %d failed: %s", tcpPort_, SocketErrorReason(err)));
            // Free a descriptor, or give the system a moment, instead of spinning on the call.
            if (!closing_.empty())
                closing_.pop_front();
            else if (!DropWaitingCall())
                WaitEvt(stop_, AcceptRetryMs);
            // Ends the run, so the next round works out its timeout from the closes still pending.
            return false;
        }
        DaemonLog(0, Format("Listener on port %d ended: %s", tcpPort_, SocketErrorReason(err)));
        Terminated = true;
        return false;
    }
    TSockHandle socket(std::move(fd));
    if (Terminated) return false;
    // Only a call that would get a slot costs a look at the descriptors.
    if (const int free =
            FreeInSlots > 0 ? SessionDescriptorBudget().Free(SessionDescriptors) : SessionDescriptors;
        free < SessionDescriptors) {
        DaemonLog(0, Format("Only %d descriptors free - call from %s on port %d answered busy", free,
                            IpToStr(peer), tcpPort_));
        // With 100 descriptors free, below the 128 needed, the socket is closed at once; a delayed
        // close would keep one more in use. When no slot is free the check above passes by itself,
        // and the call gets the delayed close further down.
        AnswerBusy(std::move(socket), true);
        return true;
    }
    int32_t held = 0;
    bool overShare = false;
    {
        // The slot count is tested again here because another listener may have taken the last
        // slot since the look above.
        std::lock_guard guard(acceptor_.QueueLock());
        // The peer's share is asked for only while a slot is free, so a call refused for lack of
        // slots has no share to give back.
        if (FreeInSlots > 0 && !TakePeerSlot(peer, held)) {
            overShare = true;
        } else if (FreeInSlots > 0) {
            --FreeInSlots;
            SessionDescriptorBudget().Started(SessionDescriptors);
            auto port = CreateSockPort(std::move(socket), typ_, tcpPort_);
            port->SetRemoteAddr(IpToStr(peer));
            port->SetIncoming(true);
            // These marks make the port's CloseDevice return the slot and the peer's share, so
            // they must be set before the port is handed over.
            port->SetHoldsSlot(true);
            port->SetSlotPeer(peer);
            acceptor_.Queue(std::move(port));
        }
    }
    if (overShare)
        DaemonLog(3, Format("%s holds %d of the incoming slots, its share - call on port %d answered busy",
                            IpToStr(peer), held, tcpPort_));
    // An empty handle means the socket was moved into a port and queued. The wake comes after the
    // lock is released, so the acceptor need not wait for this thread.
    if (!socket.valid()) {
        acceptor_.Wake();
        return true;
    }
    // Reached both when no slot was free and when the peer had used up its share.
    AnswerBusy(std::move(socket), false);
    return true;
}

void TSockListen::AnswerBusy(TSockHandle socket, bool closeNow) {
    // The answer goes at once, without waiting and outside the queue lock; the close comes later
    // from the listener's own timer, so that a flood does not hold up the other listeners.
    const std::string answer = BusyAnswer(typ_);
    plat::SendNow(socket.get(), answer.data(), static_cast<int32_t>(answer.size()));
    if (closeNow) {
        // What the caller sent already is read away: a close over unread bytes resets the
        // connection, which may cost the caller the answer.
        char sink[4096];
        // At most 16 reads of 4096 bytes, 64 KB in all, so a caller that keeps sending cannot hold
        // the listener here.
        for (int i = 0; i < 16 && plat::ReceiveNow(socket.get(), sink, sizeof sink) > 0; ++i) {
        }
        return;
    }
    if (closing_.size() >= MaxClosing) closing_.pop_front();
    closing_.push_back(
        {std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyCloseDelayMs), std::move(socket)});
}

bool TSockListen::DropWaitingCall() {
    if (!spare_) return false;
    // Closing the spare gives accept the one descriptor it needs.
    spare_.reset();
    uint32_t peer = 0;
    plat::UniqueFd dropped = plat::AcceptConnection(socket_.get(), peer);
    const bool taken = dropped.valid();
    if (taken) {
        DaemonLog(0, Format("Out of descriptors - call from %s on port %d answered busy and dropped",
                            IpToStr(peer), tcpPort_));
        AnswerBusy(TSockHandle(std::move(dropped)), true);
    }
    // Comes after AnswerBusy has closed the dropped call, whose descriptor is then free for the
    // new spare. If opening it fails, the next shortage finds no spare and Accept pauses instead.
    spare_ = plat::OpenSpareDescriptor();
    return taken;
}
