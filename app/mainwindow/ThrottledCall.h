#pragma once
// A call that a burst of requests makes at most once per interval: the first request after a
// quiet interval is served at once, the rest of a burst together when the interval is over. A
// busy daemon starts and ends sessions and writes its log far faster than anybody reads a tab
// bar or a log pane, and laying out and painting two hundred tabs, or the log, for each of
// those held the window's thread.

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

class TThrottledCall {
public:
    TThrottledCall(int intervalMs, std::function<void()> call);

    void Request();

private:
    void Call();

    const int intervalMs_;
    std::function<void()> call_;
    QTimer timer_;
    QElapsedTimer last_;
};
