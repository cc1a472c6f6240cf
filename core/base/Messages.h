#pragma once
// Numbered messages to the windows of the main thread. A worker posts a message with an optional
// object; the object then belongs to the receiver, which frees it, also when the message is
// dropped. A window is a sink registered under a handle; the dispatcher is the window
// MainWinHandle. Posting before the dispatcher exists drops the message.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/base/Events.h"
#include "core/base/TObject.h"

using HWND = intptr_t;

// A running line thread (the mailer engine defines it); messages only refer to it.
class TMailerThread;

struct TWinMsg {
    uint32_t Msg = 0;
    intptr_t WParam = 0;
    intptr_t LParam = 0;
    // An object that belongs to the receiver from now on.
    std::unique_ptr<TObject> Obj;
    // The line a message is about; it stays in the line list, which owns it.
    TMailerThread* Line = nullptr;
};

class TWindowSink {
public:
    virtual ~TWindowSink() = default;
    // Queues the message for the main thread; any thread may call it.
    virtual void Post(TWinMsg msg) = 0;
    // Handles the message on the main thread and returns when it is handled, or when stopEvent
    // (or the closing event) is set first, so a worker can never block shutdown.
    virtual void Send(TWinMsg msg, const THandle* stopEvent) = 0;
};

// Registers a window; the handle stays valid until it is unregistered.
HWND RegisterWindow(std::shared_ptr<TWindowSink> sink);
void UnregisterWindow(HWND window);
std::shared_ptr<TWindowSink> FindWindowSink(HWND window);

// The dispatcher window (0 while it does not exist).
extern std::atomic<HWND> MainWinHandle;

// Set once shutdown has begun; queued import and compile messages are ignored from then on.
extern std::atomic<bool> ExitRequested;

// Posts; a window that is not registered raises the internal error (the message is freed).
void PostMsg(HWND window, uint32_t msg, intptr_t wParam, intptr_t lParam);
void PostMsgObj(HWND window, uint32_t msg, intptr_t wParam, std::unique_ptr<TObject> obj);
void PostMainMsgObj(uint32_t msg, std::unique_ptr<TObject> obj);
void PostMainMsg(uint32_t msg);
void PostMainMsgLine(uint32_t msg, TMailerThread* line);
// Synchronous; no failure check. Waits at most until stopEvent is set (nullptr: only the closing
// event).
void SendMainMsg(uint32_t msg, const THandle* stopEvent = nullptr);
