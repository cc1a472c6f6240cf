/*
 * Takes the TCP/IP messages out of the dispatcher's stream and gives the object each one carries
 * to its receiver: look-up answers to the resolver, connections to the registered consumer. The
 * window class registers a sink that feeds both posted and sent messages to the same handler, on
 * the calling thread.
 */
#include "lines/IpMessages.h"

#include <mutex>

#include "lines/Resolver.h"

namespace {

std::mutex consumersLock;
TIpIncomingConsumer incomingConsumer;
TIpConnectConsumer connectConsumer;

// Ownership moves only when the cast succeeds; an object of another type stays with the message,
// which is still reported as handled.
template <typename T> std::unique_ptr<T> TakeAs(TWinMsg& msg) {
    T* typed = dynamic_cast<T*>(msg.Obj.get());
    if (!typed) return nullptr;
    msg.Obj.release();
    return std::unique_ptr<T>(typed);
}

class TIpMessageSink : public TWindowSink {
public:
    void Post(TWinMsg msg) override { HandleIpMessage(msg); }
    void Send(TWinMsg msg, const THandle*) override { HandleIpMessage(msg); }
};

} // namespace

void SetIpIncomingConsumer(TIpIncomingConsumer consumer) {
    std::lock_guard guard(consumersLock);
    incomingConsumer = std::move(consumer);
}

void SetIpConnectConsumer(TIpConnectConsumer consumer) {
    std::lock_guard guard(consumersLock);
    connectConsumer = std::move(consumer);
}

bool HandleIpMessage(TWinMsg& msg) {
    // The offset from the base is the resolver slot: message 5131 answers slot 3.
    if (msg.Msg >= WM_RESOLVE_DONE && msg.Msg < WM_RESOLVE_DONE + ResolveSlots) {
        if (auto answer = TakeAs<TResolveAnswer>(msg))
            HostResolved(static_cast<int>(msg.Msg - WM_RESOLVE_DONE), *answer);
        return true;
    }
    if (msg.Msg == WM_IP_INCOMING) {
        auto line = TakeAs<TNewIpInLine>(msg);
        TIpIncomingConsumer consumer;
        {
            // Copied under the lock and called after it is released, so a consumer may itself
            // register another one without deadlock.
            std::lock_guard guard(consumersLock);
            consumer = incomingConsumer;
        }
        if (line && consumer) consumer(std::move(line));
        return true;
    }
    if (msg.Msg == WM_IP_CONNECT_DONE) {
        auto result = TakeAs<TWSAConnectResult>(msg);
        TIpConnectConsumer consumer;
        {
            std::lock_guard guard(consumersLock);
            consumer = connectConsumer;
        }
        if (result && consumer) consumer(std::move(result));
        return true;
    }
    return false;
}

TIpMessageWindow::TIpMessageWindow() {
    handle_ = RegisterWindow(std::make_shared<TIpMessageSink>());
    MainWinHandle = handle_;
}

TIpMessageWindow::~TIpMessageWindow() {
    HWND expected = handle_;
    // Clears the main window only if it is still this one; a window registered later keeps its
    // place.
    MainWinHandle.compare_exchange_strong(expected, 0);
    UnregisterWindow(handle_);
}
