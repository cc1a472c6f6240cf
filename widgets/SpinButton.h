#pragma once
// The up and down buttons of a spin edit. Held down, a button repeats its click: the first
// repeat after 400 ms, then every 100 ms.

#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>

class TTimerSpeedButton : public QToolButton {
public:
    static constexpr int FirstRepeatMs = 400;
    static constexpr int RepeatMs = 100;

    explicit TTimerSpeedButton(QWidget* parent = nullptr);

    // Fired by a click and by every repeat.
    std::function<void()> OnClick;
    bool RepeatAllowed = true;
    bool FocusShown = false;

    const QTimer& RepeatTimer() const { return repeat_; }
    // What the repeat timer does when it runs out.
    void RepeatTick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer repeat_;
};

class TxSpinButton : public QWidget {
public:
    explicit TxSpinButton(QWidget* parent = nullptr);

    TTimerSpeedButton* UpButton() const { return up_; }
    TTimerSpeedButton* DownButton() const { return down_; }
    TTimerSpeedButton* FocusedButton() const { return focused_; }
    // Takes the focus when a button is pressed, when it can.
    QWidget* FocusControl = nullptr;
    std::function<void()> OnUpClick;
    std::function<void()> OnDownClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetFocusedButton(TTimerSpeedButton* button);

    TTimerSpeedButton* up_;
    TTimerSpeedButton* down_;
    TTimerSpeedButton* focused_;
};
