#pragma once
// The main thread's calls and one-shot timers for the non-visual components, on the Qt event
// loop.

#include "core/base/MainThreadCalls.h"

class TQtMainThreadCalls : public TMainThreadCalls {
public:
    // Also ends when the main window closes, so that no worker outlives the loop waiting.
    void Synchronize(std::function<void()> call, const THandle& stopEvent) override;
    std::unique_ptr<TOneShotTimer> StartOneShot(uint32_t ms, std::function<void()> fire) override;
};
