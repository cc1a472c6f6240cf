#pragma once
// The progress gauge of the line view: a bar, pie or needle with its text shown inverted over
// the drawing.

#include <QColor>
#include <QWidget>
#include <cstdint>

enum class TxGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };
enum class TxGaugeBorder { bsNone, bsSingle };

class TxGauge : public QWidget {
public:
    explicit TxGauge(QWidget* parent = nullptr);

    TxGaugeKind Kind() const { return kind_; }
    void SetKind(TxGaugeKind kind);
    bool ShowText() const { return showText_; }
    void SetShowText(bool show);
    // The text is the size of MaxValue rather than the percent.
    bool ShowSize() const { return showSize_; }
    void SetShowSize(bool show);
    TxGaugeBorder BorderStyle() const { return border_; }
    void SetBorderStyle(TxGaugeBorder border);
    QColor ForeColor() const { return foreColor_; }
    void SetForeColor(const QColor& color);
    QColor BackColor() const { return backColor_; }
    void SetBackColor(const QColor& color);

    int32_t MinValue() const { return minValue_; }
    // Above MaxValue: GlobalFail with the range allowed.
    void SetMinValue(int32_t value);
    int32_t MaxValue() const { return maxValue_; }
    void SetMaxValue(int32_t value);
    int32_t Progress() const { return progress_; }
    // Clamped to the range; repaints only when the percent changes.
    void SetProgress(int32_t value);
    int Percent() const;
    QString Text() const;

    // The picture of the whole control.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawKind(QImage& image) const;

    TxGaugeKind kind_ = TxGaugeKind::gkHorizontalBar;
    bool showText_ = true;
    bool showSize_ = true;
    TxGaugeBorder border_ = TxGaugeBorder::bsSingle;
    QColor foreColor_ = Qt::black;
    QColor backColor_ = Qt::white;
    int32_t minValue_ = 0;
    int32_t maxValue_ = 100;
    int32_t progress_ = 0;
};
