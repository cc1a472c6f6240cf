#pragma once
// The main thread's side of the TCP/IP layer: the handlers of messages 5128 + slot (a name
// look-up answered), 5260 (an accepted connection) and 5262 (an outgoing attempt ended). Until the
// line threads take the connections, the handlers pass them to a registered consumer; a
// connection that nobody takes is closed with its record.

#include <functional>
#include <memory>

#include "core/base/xBase.h"
#include "lines/SockDaemon.h"

using TIpIncomingConsumer = std::function<void(std::unique_ptr<TNewIpInLine>)>;
using TIpConnectConsumer = std::function<void(std::unique_ptr<TWSAConnectResult>)>;

// Called on the thread that handles the messages; nil for none.
void SetIpIncomingConsumer(TIpIncomingConsumer consumer);
void SetIpConnectConsumer(TIpConnectConsumer consumer);

// True when the message was one of the TCP/IP layer's; its object is then taken.
bool HandleIpMessage(TWinMsg& msg);

// For programs without a main window (the transfer harness, tests): a dispatcher window that
// handles the TCP/IP messages at once on the posting thread and drops the others. Registered as
// the dispatcher while it lives.
class TIpMessageWindow {
public:
    TIpMessageWindow();
    ~TIpMessageWindow();
    TIpMessageWindow(const TIpMessageWindow&) = delete;
    TIpMessageWindow& operator=(const TIpMessageWindow&) = delete;

private:
    HWND handle_ = 0;
};
