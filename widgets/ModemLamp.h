#pragma once
// An 8 x 8 status lamp, red, green or blue when lit, grey when not.

#include <QWidget>

enum class TModemLampKind { mlkRed, mlkGreen, mlkBlue };

class TModemLamp : public QWidget {
public:
    explicit TModemLamp(QWidget* parent = nullptr);

    TModemLampKind Kind() const { return kind_; }
    void SetKind(TModemLampKind kind);
    bool Lit() const { return lit_; }
    void SetLit(bool lit);

    QSize sizeHint() const override { return {8, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TModemLampKind kind_ = TModemLampKind::mlkGreen;
    bool lit_ = false;
};
