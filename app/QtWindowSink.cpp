/*
 * Carries messages from other threads to one handler on the receiver's thread. Post queues and
 * returns; Send queues and waits until the event object is destroyed, after delivery or on
 * removal, or until a closing or stop event wakes it. The receiver must pass each TMsgEvent it
 * gets to Deliver, which runs the handler.
 */
#include "app/QtWindowSink.h"

#include <QCoreApplication>
#include <QThread>

#include "core/base/xBase.h"

TSendDone::TSendDone() : Event(CreateEvt(false)) {}
TSendDone::~TSendDone() {
    CloseAndZero(Event);
}

// The base class is initialised first, so the message number is read before the message is moved
// away.
TMsgEvent::TMsgEvent(TWinMsg msg, std::shared_ptr<TSendDone> done)
    : QEvent(TypeOf(msg.Msg)), Msg(std::move(msg)), Done(std::move(done)) {}

TMsgEvent::~TMsgEvent() {
    // A synchronous sender waits for this; it must also wake when the message was dropped.
    if (Done) SetEvt(Done->Event);
}

TQtWindowSink::TQtWindowSink(QObject* receiver, std::function<void(TWinMsg&)> handler)
    : receiver_(receiver), handler_(std::move(handler)) {}

void TQtWindowSink::Post(TWinMsg msg) {
    QCoreApplication::postEvent(receiver_, new TMsgEvent(std::move(msg)));
}

void TQtWindowSink::Send(TWinMsg msg, const THandle* stopEvent) {
    // Waiting on the receiver's own thread would block the loop that delivers the message.
    if (QThread::currentThread() == receiver_->thread()) {
        handler_(msg);
        return;
    }
    auto done = std::make_shared<TSendDone>();
    QCoreApplication::postEvent(receiver_, new TMsgEvent(std::move(msg), done));
    TWaitHandle waits[3] = {done->Event};
    int count = 1;
    if (ClosingEvent) waits[count++] = ClosingEvent;
    if (stopEvent && *stopEvent) waits[count++] = *stopEvent;
    WaitEvtA(count, waits, INFINITE_WAIT, false);
}

void TQtWindowSink::DropQueued(uint32_t msg) {
    QCoreApplication::removePostedEvents(receiver_, TMsgEvent::TypeOf(msg));
}

void TQtWindowSink::Deliver(TMsgEvent& event) {
    handler_(event.Msg);
}
