#pragma once
// An editable combo box that offers the remembered texts of its history id and remembers what
// it held when it goes away. Controls with the same id share one history.

#include <QComboBox>
#include <cstdint>

class THistoryLine : public QComboBox {
public:
    explicit THistoryLine(QWidget* parent = nullptr);
    ~THistoryLine() override;

    uint16_t HistoryID = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool filled_ = false;
};
