/*
 * Implements an integer line edit whose text is its only store of the value: each step parses the
 * text, adds or subtracts Increment and writes the clamped result back. Wheel turns are replayed
 * as key presses, so they share the keyboard's path into UpClick and DownClick, as the buttons do.
 * Typing is filtered by character only, so text may be out of range or no number until focus
 * leaves.
 */
#include "widgets/xSpinEdit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

#include "core/ui/ScrollBars.h"
#include "widgets/SpinButton.h"

namespace {

constexpr int ButtonWidth = 15;
constexpr int ButtonGap = 2;

} // namespace

TxSpinEdit::TxSpinEdit(QWidget* parent) : QLineEdit(parent), button_(new TxSpinButton(this)) {
    setObjectName(QStringLiteral("TxSpinEdit"));
    Beep = [] { QApplication::beep(); };
    setText(QStringLiteral("0"));
    button_->FocusControl = this;
    button_->OnUpClick = [this] { UpClick(); };
    button_->OnDownClick = [this] { DownClick(); };
    // Reserves 17 pixels on the right so that text never runs beneath the button.
    setTextMargins(0, 0, ButtonWidth + ButtonGap, 0);
}

int32_t TxSpinEdit::Clamped(int64_t value) const {
    // Equal bounds, as by default, mean no range, so only the 32-bit limits apply. Otherwise the
    // bounds are sorted first, because std::clamp needs low before high.
    if (MinValue == MaxValue) return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::min(MinValue, MaxValue), std::max(MinValue, MaxValue)));
}

int32_t TxSpinEdit::Value() const {
    bool ok = false;
    const int32_t value = text().toInt(&ok);
    // Text that is no 32-bit integer, such as an empty field or a lone minus, counts as MinValue,
    // so the next step starts there.
    return ok ? value : MinValue;
}

void TxSpinEdit::SetValue(int32_t value) {
    setText(QString::number(Clamped(value)));
}

void TxSpinEdit::SetEditorEnabled(bool enabled) {
    editorEnabled_ = enabled;
}

bool TxSpinEdit::IsValidChar(QChar ch) const {
    const bool control = ch.unicode() < 0x20 || ch.unicode() == 0x7F;
    if (ch == QChar('\r')) return false;
    if (!editorEnabled_) return control && ch != QChar('\b');
    return control || ch.isDigit() || ch == QChar('+') || ch == QChar('-') ||
           ch == QLocale().decimalPoint().front();
}

void TxSpinEdit::UpClick() {
    if (isReadOnly())
        Beep();
    else
        SetValue(
            static_cast<int32_t>(std::clamp<int64_t>(int64_t{Value()} + Increment, INT32_MIN, INT32_MAX)));
}

void TxSpinEdit::DownClick() {
    if (isReadOnly())
        Beep();
    else
        SetValue(
            static_cast<int32_t>(std::clamp<int64_t>(int64_t{Value()} - Increment, INT32_MIN, INT32_MAX)));
}

void TxSpinEdit::PressKey(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    keyPressEvent(&press);
}

void TxSpinEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Page Down counts up and Page Up down; wheelEvent relies on this pairing.
    if (key == Qt::Key_Up || key == Qt::Key_PageDown)
        UpClick();
    else if (key == Qt::Key_Down || key == Qt::Key_PageUp)
        DownClick();
    if ((event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) &&
        (!editorEnabled_ || isReadOnly()))
        return;
    const QString typed = event->text();
    // Arrow and page keys carry no text, so they pass this filter and still reach the base class.
    if (!typed.isEmpty() && !(event->modifiers() & Qt::ControlModifier) && !IsValidChar(typed.front())) {
        Beep();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TxSpinEdit::wheelEvent(QWheelEvent* event) {
    int code = 0;
    int count = 0;
    WheelToScroll(event->angleDelta().y(), code, count);
    // Turned away from the user, the wheel increments.
    const int key = code == SbLineUp     ? Qt::Key_Up
                    : code == SbLineDown ? Qt::Key_Down
                    : code == SbPageUp   ? Qt::Key_PageDown
                                         : Qt::Key_PageUp;
    for (int i = 0; i < count; ++i) PressKey(key);
    event->accept();
}

void TxSpinEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (AutoSelect) selectAll();
}

void TxSpinEdit::focusOutEvent(QFocusEvent* event) {
    bool ok = false;
    const int32_t typed = text().toInt(&ok);
    // Runs before the base handler, which may emit editingFinished, so listeners read the
    // corrected value. With a range of 1 to 10, 50 becomes 10, while unparsable text stays as
    // typed.
    if (ok && Clamped(typed) != typed) SetValue(typed);
    QLineEdit::focusOutEvent(event);
}

QSize TxSpinEdit::minimumSizeHint() const {
    const int own = fontMetrics().height();
    const int system = QFontMetrics(QApplication::font()).height();
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    QSize size = QLineEdit::minimumSizeHint();
    // The smaller font height limits the air: heights of 40 and 16 with a frame of 1 give 40 + 4 +
    // 4 + 2 = 50.
    size.setHeight(std::max(size.height(), own + std::min(own, system) / 4 + 4 * border + 2));
    return size;
}

QSize TxSpinEdit::sizeHint() const {
    QSize size = QLineEdit::sizeHint();
    size.setHeight(std::max(size.height(), minimumSizeHint().height()));
    return size;
}

void TxSpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // No layout manages the button, so it is placed by hand at each resize.
    button_->setGeometry(width() - ButtonWidth, 0, ButtonWidth, height());
}
