#pragma once
// A window of the main thread as a message sink: posts become Qt events on the receiver's queue
// (FIFO, thread-safe); a queued event owns its message, so a dropped one frees its object.

#include <QEvent>
#include <QObject>

#include <functional>
#include <memory>

#include "core/base/xBase.h"

// Set when a sent message has been handled or dropped; closed by whichever side lets go last.
struct TSendDone {
    TSendDone();
    ~TSendDone();
    THandle Event;
};

class TMsgEvent : public QEvent {
public:
    explicit TMsgEvent(TWinMsg msg, std::shared_ptr<TSendDone> done = nullptr);
    ~TMsgEvent() override;
    static QEvent::Type TypeOf(uint32_t msg) { return static_cast<QEvent::Type>(QEvent::User + msg); }

    TWinMsg Msg;
    std::shared_ptr<TSendDone> Done;
};

class TQtWindowSink : public TWindowSink {
public:
    TQtWindowSink(QObject* receiver, std::function<void(TWinMsg&)> handler);
    void Post(TWinMsg msg) override;
    void Send(TWinMsg msg, const THandle* stopEvent) override;
    // Removes the queued messages of one number (they are freed).
    void DropQueued(uint32_t msg);
    void Deliver(TMsgEvent& event);

private:
    QObject* receiver_;
    std::function<void(TWinMsg&)> handler_;
};
