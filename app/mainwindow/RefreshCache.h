#pragma once
// The per-window refresh cache: a refresh sets a control only when its value differs from the
// one it set last, so that a once-a-second refresh of an unchanged view writes nothing.
// Every value starts cleared, as the controls are designed: hidden, disabled, empty.

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QProgressBar;
class QWidget;
class TAdvGrid;
class TxGauge;

class TRefreshCache {
public:
    static constexpr int Bits = 64;

    explicit TRefreshCache(int labelSlots);
    // A label gets the text as caption (and tooltip when it shows one); an action as text.
    void SetLabel(QLabel* label, int slot, const std::string& text);
    void SetLabel(QAction* action, int slot, const std::string& text);
    void SetEnabled(QWidget* control, int bit, bool value);
    void SetEnabled(QAction* action, int bit, bool value);
    void SetShown(QWidget* control, int bit, bool value);
    // slot 0 or 1: the send or the receive side.
    void SetBarValues(QProgressBar* bar, int slot, int position, int max);
    void SetGaugeValues(TxGauge* gauge, int slot, int progress, int max);
    // Column 0 of the session grid, row by row.
    void SetGridCell(TAdvGrid* grid, int row, const std::string& text);
    // The controls written since the cache was made (tests and diagnostics).
    int64_t Writes() const { return writes_; }

private:
    bool Changed(std::string& cached, const std::string& text);

    std::vector<std::string> labels_;
    std::bitset<Bits> enabled_;
    std::bitset<Bits> shown_;
    std::array<std::array<int, 2>, 2> bars_{};
    std::array<std::array<int, 2>, 2> gauges_{};
    std::array<std::string, 8> grid_;
    int64_t writes_ = 0;
};
