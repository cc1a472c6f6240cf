/*
 * Turns mouse presses, held buttons and keys into calls of OnUpClick and OnDownClick. A press
 * first passes the event filter of TxSpinButton, which settles the focus, and then reaches the
 * button, which starts its timer. Clicks and timer ticks both call the button's OnClick, which is
 * forwarded to the callback of the spin button. Keys go to TxSpinButton, as the buttons refuse the
 * focus, and it clicks the button itself.
 */
#include "widgets/SpinButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <algorithm>

TTimerSpeedButton::TTimerSpeedButton(QWidget* parent) : QToolButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    repeat_.setSingleShot(false);
    QObject::connect(&repeat_, &QTimer::timeout, this, [this] { RepeatTick(); });
    QObject::connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick) OnClick();
    });
}

void TTimerSpeedButton::RepeatTick() {
    // The first timeout comes after FirstRepeatMs; from here on the short interval holds. When the
    // button is no longer down, as when the pointer slid off it, the timer stops.
    repeat_.setInterval(RepeatMs);
    if (isDown() && OnClick)
        OnClick();
    else
        repeat_.stop();
}

void TTimerSpeedButton::mousePressEvent(QMouseEvent* event) {
    // The base class must handle the press first, as it sets what isDown() tells.
    QToolButton::mousePressEvent(event);
    if (RepeatAllowed && isDown()) repeat_.start(FirstRepeatMs);
}

void TTimerSpeedButton::mouseReleaseEvent(QMouseEvent* event) {
    repeat_.stop();
    QToolButton::mouseReleaseEvent(event);
}

void TTimerSpeedButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    if (!FocusShown) return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(3, 3, -3, -3);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

TxSpinButton::TxSpinButton(QWidget* parent)
    : QWidget(parent), up_(new TTimerSpeedButton(this)), down_(new TTimerSpeedButton(this)), focused_(up_) {
    setObjectName(QStringLiteral("TxSpinButton"));
    setFocusPolicy(Qt::TabFocus);
    up_->setObjectName(QStringLiteral("UpButton"));
    down_->setObjectName(QStringLiteral("DownButton"));
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->OnClick = [this] {
        if (OnUpClick) OnUpClick();
    };
    down_->OnClick = [this] {
        if (OnDownClick) OnDownClick();
    };
    up_->installEventFilter(this);
    down_->installEventFilter(this);
    resize(20, 25);
}

void TxSpinButton::SetFocusedButton(TTimerSpeedButton* button) {
    focused_ = button;
    // If FocusControl took the focus, hasFocus() is false and neither button is marked.
    up_->FocusShown = hasFocus() && focused_ == up_;
    down_->FocusShown = hasFocus() && focused_ == down_;
    up_->update();
    down_->update();
}

bool TxSpinButton::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && (watched == up_ || watched == down_)) {
        if (FocusControl && FocusControl->isEnabled() && FocusControl->focusPolicy() != Qt::NoFocus)
            FocusControl->setFocus(Qt::MouseFocusReason);
        else
            setFocus(Qt::MouseFocusReason);
        SetFocusedButton(static_cast<TTimerSpeedButton*>(watched));
    }
    // The base returns false, so the button still gets the press.
    return QWidget::eventFilter(watched, event);
}

void TxSpinButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
        focused_->click();
        break;
    case Qt::Key_Up:
        // Marking the button first makes a later Space repeat this direction.
        SetFocusedButton(up_);
        up_->click();
        break;
    case Qt::Key_Down:
        SetFocusedButton(down_);
        down_->click();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TxSpinButton::resizeEvent(QResizeEvent* event) {
    // Height 41 gives 20 to the up button and 21 to the down button; neither gets less than 15.
    const int half = std::max(15, height() / 2);
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), std::max(15, height() - half));
    QWidget::resizeEvent(event);
}
