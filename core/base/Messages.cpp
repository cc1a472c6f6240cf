/*
 * Keeps a map from handles to sinks and delivers messages through it. The posting functions build
 * a TWinMsg and meet in PostTo, which drops it for handle 0 and fails for an unknown handle;
 * SendMainMsg looks the sink up itself and does nothing when there is none. windowsLock is held
 * for access to the map only, not while a sink takes a message.
 */
#include "core/base/Messages.h"

#include <map>
#include <mutex>

#include "core/text/GlobalFail.h"

std::atomic<HWND> MainWinHandle{0};
std::atomic<bool> ExitRequested{false};

namespace {

std::mutex windowsLock;
std::map<HWND, std::shared_ptr<TWindowSink>> windows;
// Guarded by windowsLock. Counting up from 0x100 keeps handles away from 0, which stands for no
// window.
HWND nextWindow = 0x100;

void PostTo(HWND window, TWinMsg msg) {
    if (window == 0) return; // nobody to receive it yet: dropped, its object freed
    // The shared pointer keeps the sink alive through Post, even if another thread unregisters the
    // window meanwhile.
    std::shared_ptr<TWindowSink> sink = FindWindowSink(window);
    if (!sink)
        GlobalFail("PostMessage(%d,%d,%d,%d) Error %d (MainWinHandle=%d)", window, msg.Msg, msg.WParam,
                   msg.LParam, 1400, MainWinHandle.load());
    sink->Post(std::move(msg));
}

} // namespace

HWND RegisterWindow(std::shared_ptr<TWindowSink> sink) {
    std::lock_guard lock(windowsLock);
    HWND handle = nextWindow++;
    windows[handle] = std::move(sink);
    return handle;
}

void UnregisterWindow(HWND window) {
    // Declared before the lock, because locals are destroyed in reverse order.
    std::shared_ptr<TWindowSink> sink;
    std::lock_guard lock(windowsLock);
    auto it = windows.find(window);
    if (it == windows.end()) return;
    sink = std::move(it->second); // released after the lock, outside any callback
    windows.erase(it);
}

std::shared_ptr<TWindowSink> FindWindowSink(HWND window) {
    std::lock_guard lock(windowsLock);
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : it->second;
}

void PostMsg(HWND window, uint32_t msg, intptr_t wParam, intptr_t lParam) {
    PostTo(window, TWinMsg{msg, wParam, lParam, nullptr});
}

void PostMsgObj(HWND window, uint32_t msg, intptr_t wParam, std::unique_ptr<TObject> obj) {
    PostTo(window, TWinMsg{msg, wParam, 0, std::move(obj)});
}

void PostMainMsgObj(uint32_t msg, std::unique_ptr<TObject> obj) {
    PostMsgObj(MainWinHandle, msg, 0, std::move(obj));
}

void PostMainMsg(uint32_t msg) {
    PostMsg(MainWinHandle, msg, 0, 0);
}

void PostMainMsgLine(uint32_t msg, TMailerThread* line) {
    TWinMsg m{msg, 0, 0, nullptr};
    m.Line = line;
    PostTo(MainWinHandle, std::move(m));
}

void SendMainMsg(uint32_t msg, const THandle* stopEvent) {
    std::shared_ptr<TWindowSink> sink = FindWindowSink(MainWinHandle);
    if (sink) sink->Send(TWinMsg{msg, 0, 0, nullptr}, stopEvent);
}
