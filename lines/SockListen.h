#pragma once
// "Socket Listener" (one per listening port) and "Socket Acceptor": a listener takes a
// connection into a free incoming slot and queues its port for the acceptor, which hands it to
// the main thread (message 5260); with no slot free it answers busy and closes the connection
// 500 ms later, without holding up the other listeners.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/xBase.h"
#include "core/threads/xThreads.h"
#include "lines/SockHandle.h"
#include "lines/SockPort.h"

// Calls not yet accepted: a short queue drops the handshakes of a flood, and a dropped call then
// waits a second or more for its retry; the system caps the queue at its own limit.
constexpr int ListenBacklog = 4096;
constexpr int BusyCloseDelayMs = 500;
constexpr int AcceptRun = 64;
// Busy answers waiting for their close at most; beyond it the oldest closes early, so that a
// flood cannot use up the descriptors.
constexpr size_t MaxClosing = 256;
constexpr int AcceptRetryMs = 100;
// Descriptors a new session may need: its socket, the events of its port and line, its log
// files and lock files and its busy flags (a bounded list of the remote's addresses). With fewer
// free the call is answered busy, since running out in the middle of a session's set-up would
// end the program.
constexpr int SessionDescriptors = 128;
constexpr char BusyText[] = "BUSY\r";
constexpr char BinkpBusyText[] = "Too many servers are running";

class TInSockMgr : public T_Thread {
public:
    TInSockMgr();
    ~TInSockMgr() override;

    // The queue lock: the listeners take a slot and queue a port under it.
    std::recursive_mutex& QueueLock() { return queueLock_; }
    // Queue lock held.
    void Queue(std::unique_ptr<TSockPort> port) { queue_.push_back(std::move(port)); }
    void Wake() { SetEvt(event_); }

protected:
    void InvokeExec() override;

private:
    THandle event_;
    std::recursive_mutex queueLock_;
    std::deque<std::unique_ptr<TSockPort>> queue_;
};

class TSockListen : public T_Thread {
public:
    // A listener on the port, or nil (logged with its reason) when the port cannot be had.
    static std::unique_ptr<TSockListen> Create(TInSockMgr& acceptor, uint8_t typ, int32_t tcpPort,
                                               uint32_t bindAddress);
    ~TSockListen() override;

    // Ends the listener: with Terminated set, the thread ends.
    void Wake() { SetEvt(stop_); }
    [[nodiscard]] uint8_t Typ() const { return typ_; }
    [[nodiscard]] int32_t TcpPort() const { return tcpPort_; }
    // The busy answer of a listener type.
    static std::string BusyAnswer(uint8_t typ);

protected:
    void InvokeExec() override;

private:
    TSockListen(TInSockMgr& acceptor, uint8_t typ, int32_t tcpPort, TSockHandle socket);
    // Takes one waiting call; false when none was waiting or the listener ended.
    bool Accept();
    void CloseExpired();
    // Out of descriptors: the spare one makes room to take one waiting call and close it at once,
    // so that the caller is told instead of left waiting; false when there was none to take.
    bool DropWaitingCall();
    // The busy answer, then the close: later from the listener's timer, or at once when
    // descriptors are short.
    void AnswerBusy(TSockHandle socket, bool closeNow);

    struct TClosing {
        std::chrono::steady_clock::time_point At;
        TSockHandle Socket;
    };

    TInSockMgr& acceptor_;
    uint8_t typ_;
    int32_t tcpPort_;
    TSockHandle socket_;
    THandle stop_;
    // Busy answers waiting for their close, oldest first.
    std::deque<TClosing> closing_;
    plat::UniqueFd spare_;
};
