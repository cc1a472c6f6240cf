#pragma once
// The application object of the window's offscreen tests, and waits that keep its events going.

#include <QApplication>
#include <QEventLoop>

#include <chrono>

#include "tests/support/WaitFor.h"

inline void EnsureWindowTestApplication() {
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "window-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Waits until the condition holds while the events are processed, for at most the bound.
template <typename Condition>
bool WaitProcessing(Condition condition, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    return WaitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return condition();
        },
        bound);
}
