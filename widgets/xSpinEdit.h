#pragma once
// A numeric edit with spin buttons: the arrow keys, the page keys, the wheel and the buttons
// step the value by Increment; what is typed is kept to digits and signs, and a value outside
// the range is put back into it when the focus leaves.

#include <QLineEdit>
#include <cstdint>
#include <functional>

class TxSpinButton;

class TxSpinEdit : public QLineEdit {
public:
    explicit TxSpinEdit(QWidget* parent = nullptr);

    int32_t Value() const;
    void SetValue(int32_t value);
    int32_t MinValue = 0;
    int32_t MaxValue = 0;
    int32_t Increment = 1;
    bool AutoSelect = true;
    bool EditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool enabled);

    bool IsValidChar(QChar ch) const;
    void UpClick();
    void DownClick();

    TxSpinButton* Button() const { return button_; }
    // Tall enough for the text with a little air and the frame.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // A refused key or step; the desktop's beep unless replaced.
    std::function<void()> Beep;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int32_t Clamped(int64_t value) const;
    void PressKey(int key);

    TxSpinButton* button_;
    bool editorEnabled_ = true;
};
