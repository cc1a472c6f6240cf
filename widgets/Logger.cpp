/*
 * Shows a list of text lines in a scrolling view that keeps to the end until the user takes over.
 * Two scroll states, horizontal and vertical, are the source of truth: keys, wheel and bars change
 * them, and the Qt bars are then set to match. Each paint recomputes the states from the lines and
 * the viewport size, draws the rows into a buffer and copies it to the screen. While Follow is
 * set, each recomputation moves the view to the last line, so a scroll request has to clear it
 * first.
 */
#include "widgets/Logger.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>
#include <algorithm>

#include "core/coll/StringColl.h"

namespace {

// Counts a partly visible cell as a whole one: 100 pixels at 16 each give 7. A size of 0 or less
// gives 0 instead of a division by zero.
int CeilDiv(int a, int b) {
    return b > 0 ? (a + b - 1) / b : 0;
}

// Ctrl turns a line step into a page step and a page step into a jump to the end. The result -1
// means the key does not scroll here.
int ScrollCodeOfKey(int key, bool ctrl) {
    switch (key) {
    case Qt::Key_Up:
        return ctrl ? SbPageUp : SbLineUp;
    case Qt::Key_Down:
        return ctrl ? SbPageDown : SbLineDown;
    case Qt::Key_PageUp:
        return ctrl ? SbTop : SbPageUp;
    case Qt::Key_PageDown:
        return ctrl ? SbBottom : SbPageDown;
    case Qt::Key_Home:
        return SbTop;
    case Qt::Key_End:
        return SbBottom;
    default:
        return -1;
    }
}

int ScrollCodeOfAction(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return SbLineUp;
    case QAbstractSlider::SliderSingleStepAdd:
        return SbLineDown;
    case QAbstractSlider::SliderPageStepSub:
        return SbPageUp;
    case QAbstractSlider::SliderPageStepAdd:
        return SbPageDown;
    case QAbstractSlider::SliderToMinimum:
        return SbTop;
    case QAbstractSlider::SliderToMaximum:
        return SbBottom;
    case QAbstractSlider::SliderMove:
        return SbThumbTrack;
    default:
        return -1;
    }
}

} // namespace

TLogger::TLogger(QWidget* parent)
    : QAbstractScrollArea(parent), background_(palette().color(QPalette::Button)) {
    setObjectName(QStringLiteral("TLogger"));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt then does not erase the viewport before painting, so paintEvent has to cover all of it,
    // even without lines.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    QObject::connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
                     [this](int action) { OnBarAction(0, action); });
    QObject::connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
                     [this](int action) { OnBarAction(1, action); });
}

// The lines are not owned and must live as long as they are set here. A new list starts at its
// end, even in a focused view; the same pointer again changes nothing.
void TLogger::SetLines(const TStringColl* lines) {
    if (lines_ == lines) return;
    lines_ = lines;
    Follow = true;
    LinesChanged = true;
    Refresh(false);
}

// Asks for no repaint itself; the colour shows at the next one.
void TLogger::SetBackground(const QColor& color) {
    background_ = color;
    renew_ = true;
}

void TLogger::Refresh(bool force) {
    if (force) renew_ = true;
    UpdateStates();
    viewport()->update();
}

// Run by Refresh and again by each paint, so lines added or a size changed in between are taken
// into account.
void TLogger::UpdateStates() {
    if (!lines_) return;
    // A width of 0 means the font has not been measured yet. Both sizes are at least 1, which
    // keeps the divisions below valid.
    if (cellWidth_ == 0) {
        const QFontMetrics metrics(font());
        cellWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char(' ')));
        cellHeight_ = std::max(1, metrics.height());
    }
    const QSize client = viewport()->size();
    visibleCols_ = CeilDiv(client.width(), cellWidth_);
    visibleRows_ = CeilDiv(client.height(), cellHeight_);
    const int count = static_cast<int>(lines_->Count());
    int longest = 0;
    for (int i = 0; i < count; ++i) longest = std::max(longest, static_cast<int>(lines_->StringAt(i).size()));
    TScrollBarState& h = states_[0];
    TScrollBarState& v = states_[1];
    h.Min = 0;
    h.Max = longest;
    h.Page = std::min(visibleCols_, longest + 1);
    v.Min = 0;
    v.Max = count;
    // The page may be one larger than the count, so that a short list leaves nothing to scroll: 3
    // lines in 7 rows give page 4 and a bar range of 0 to 0.
    v.Page = std::min(visibleRows_, count + 1);
    if (Follow) {
        h.Pos = 0;
        // The last text line stays above a partly shown bottom row.
        v.Pos = std::max(0, count - visibleRows_ + 1);
    }
    SetScrollBars(states_, *this);
}

void TLogger::SetScrollInfo(int bar, const TScrollInfo& info) {
    QScrollBar* scrollBar = bar == 0 ? horizontalScrollBar() : verticalScrollBar();
    // Without this the scroll area would take a value set here for a scroll.
    const QSignalBlocker block(scrollBar);
    if (info.SetRange) {
        // Qt's maximum is the last position, not the last line: 100 lines and page 7 end at 94.
        scrollBar->setRange(info.Min, std::max(info.Min, info.Max - info.Page + 1));
        scrollBar->setPageStep(std::max(1, info.Page));
    }
    if (info.SetPos) scrollBar->setValue(info.Pos);
}

void TLogger::ApplyRequest(int code, int trackPos) {
    // Must come before Refresh, whose UpdateStates would otherwise put the position back at the
    // end.
    Follow = false;
    TScrollBarState& v = states_[1];
    ApplyScrollCode(code, trackPos, v.Pos, v.Page, v.Max, v.Min);
    Refresh(false);
}

// Qt reports the action when the slider position has moved but the value has not yet followed. The
// slider position therefore serves as the track position, and the one set at the end decides where
// the bar stops.
void TLogger::OnBarAction(int bar, int action) {
    const int code = ScrollCodeOfAction(action);
    if (code < 0 || !lines_) return;
    QScrollBar* scrollBar = bar == 0 ? horizontalScrollBar() : verticalScrollBar();
    if (bar == 1) {
        ApplyRequest(code, scrollBar->sliderPosition());
    } else {
        Follow = false;
        TScrollBarState& h = states_[0];
        ApplyScrollCode(code, scrollBar->sliderPosition(), h.Pos, h.Page, h.Max, h.Min);
        Refresh(false);
    }
    // The bar shows our position, not the one it would have moved to by itself.
    scrollBar->setSliderPosition(states_[bar].Pos);
}

void TLogger::scrollContentsBy(int, int) {
    // Every scroll is a request handled above; the rows are drawn from the states.
}

void TLogger::DrawRows() {
    const QSize client = viewport()->size();
    // The buffer is kept between paints and made anew only for another size or on request.
    if (renew_ || buffer_.size() != client) {
        buffer_ = QImage(client, QImage::Format_RGB32);
        renew_ = false;
    }
    buffer_.fill(background_);
    QPainter painter(&buffer_);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    const int count = static_cast<int>(lines_->Count());
    for (int r = 0; r < visibleRows_; ++r) {
        const int index = states_[1].Pos + r;
        // Rows below the last line keep the background.
        if (index >= count) break;
        const std::string& line = lines_->StringAt(index);
        const size_t from = static_cast<size_t>(states_[0].Pos);
        const std::string shown =
            from < line.size() ? line.substr(from, static_cast<size_t>(visibleCols_)) : "";
        painter.drawText(0, r * cellHeight_ + metrics.ascent(), QString::fromLocal8Bit(shown));
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = buffer_.rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TLogger::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    if (!lines_) {
        painter.fillRect(viewport()->rect(), background_);
        return;
    }
    UpdateStates();
    DrawRows();
    painter.drawImage(0, 0, buffer_);
    // The jump to the end for a new list has been painted by now, so from here on Follow depends
    // on the focus alone.
    if (LinesChanged) {
        LinesChanged = false;
        Follow = !hasFocus();
    }
}

void TLogger::keyPressEvent(QKeyEvent* event) {
    const int code = ScrollCodeOfKey(event->key(), event->modifiers() & Qt::ControlModifier);
    if (code < 0 || !lines_) {
        // Left and Right arrive here too; the base class turns them into actions of the horizontal
        // bar, which come back through OnBarAction.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    ApplyRequest(code);
}

void TLogger::wheelEvent(QWheelEvent* event) {
    int code = 0;
    int count = 0;
    WheelToScroll(event->angleDelta().y(), code, count);
    if (lines_)
        for (int i = 0; i < count; ++i) ApplyRequest(code);
    // Accepted even without lines, so the turn does not scroll a parent instead.
    event->accept();
}

void TLogger::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QAbstractScrollArea::mousePressEvent(event);
}

void TLogger::focusInEvent(QFocusEvent* event) {
    // Holds the view still while the user reads, even if lines are added.
    Follow = false;
    QAbstractScrollArea::focusInEvent(event);
    Refresh(false);
}

void TLogger::focusOutEvent(QFocusEvent* event) {
    // Refresh then returns the view to the last lines and the first column.
    Follow = true;
    QAbstractScrollArea::focusOutEvent(event);
    Refresh(false);
}
