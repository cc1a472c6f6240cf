#pragma once
// The log pane of every view: lines of plain text in a fixed cell grid with both scroll bars.
// While it follows, the end of the log stays in view; scrolling or focusing it stops that, and
// leaving it starts it again.

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>

#include "core/ui/ScrollBars.h"

class TStringColl;

class TLogger : public QAbstractScrollArea, private TScrollBarTarget {
public:
    explicit TLogger(QWidget* parent = nullptr);

    // Not owned; changed by the main thread only.
    const TStringColl* Lines() const { return lines_; }
    void SetLines(const TStringColl* lines);
    bool Follow = true;
    // Set by the owner when the lines changed; the next paint shows them.
    bool LinesChanged = false;
    QColor Background() const { return background_; }
    void SetBackground(const QColor& color);
    // Recomputes the scroll states and redraws; force also renews the off-screen bitmap.
    void Refresh(bool force);

    int HorizontalPos() const { return states_[0].Pos; }
    int VerticalPos() const { return states_[1].Pos; }
    int VisibleRows() const { return visibleRows_; }
    // A vertical scroll request (one of the Sb codes).
    void ApplyRequest(int code, int trackPos = 0);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void SetScrollInfo(int bar, const TScrollInfo& info) override;
    void OnBarAction(int bar, int action);
    void UpdateStates();
    void DrawRows();

    const TStringColl* lines_ = nullptr;
    QColor background_;
    bool renew_ = true;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    int visibleCols_ = 0;
    int visibleRows_ = 0;
    TScrollBarState states_[2];
    QImage buffer_;
};
