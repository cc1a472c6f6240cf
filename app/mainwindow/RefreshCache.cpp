/*
 * Remembers the last value given to each control and touches the control only when a new value
 * differs. Slots and bits are numbers chosen by the caller, and the control itself is not
 * consulted: each number must stay with one control, whose value must not be set elsewhere, or the
 * cache would skip a needed write. writes_ counts the values passed on.
 */
#include "app/mainwindow/RefreshCache.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>

#include "core/text/GlobalFail.h"
#include "widgets/AdvGrid.h"
#include "widgets/xGauge.h"

namespace {

// Called before the bit is used as an index in enabled_ or shown_.
void CheckBit(int bit, const char* what) {
    if (bit < 0 || bit >= TRefreshCache::Bits) GlobalFail("TMailerForm.%s bit %d", what, bit);
}

} // namespace

TRefreshCache::TRefreshCache(int labelSlots) : labels_(static_cast<size_t>(labelSlots)) {}

// The new text is stored before the caller writes it, so a true result obliges the caller to
// update the control.
bool TRefreshCache::Changed(std::string& cached, const std::string& text) {
    if (cached == text) return false;
    cached = text;
    ++writes_;
    return true;
}

void TRefreshCache::SetLabel(QLabel* label, int slot, const std::string& text) {
    if (!Changed(labels_.at(static_cast<size_t>(slot)), text)) return;
    const QString caption = QString::fromStdString(text);
    label->setText(caption);
    // Only a label that already has a tooltip gets the new text there.
    if (!label->toolTip().isEmpty()) label->setToolTip(caption);
}

void TRefreshCache::SetLabel(QAction* action, int slot, const std::string& text) {
    if (Changed(labels_.at(static_cast<size_t>(slot)), text)) action->setText(QString::fromStdString(text));
}

void TRefreshCache::SetEnabled(QWidget* control, int bit, bool value) {
    CheckBit(bit, "SetEnabled");
    if (enabled_[static_cast<size_t>(bit)] == value) return;
    enabled_[static_cast<size_t>(bit)] = value;
    ++writes_;
    control->setEnabled(value);
}

void TRefreshCache::SetEnabled(QAction* action, int bit, bool value) {
    CheckBit(bit, "SetEnabled");
    if (enabled_[static_cast<size_t>(bit)] == value) return;
    enabled_[static_cast<size_t>(bit)] = value;
    ++writes_;
    action->setEnabled(value);
}

void TRefreshCache::SetShown(QWidget* control, int bit, bool value) {
    CheckBit(bit, "SetShown");
    if (shown_[static_cast<size_t>(bit)] == value) return;
    shown_[static_cast<size_t>(bit)] = value;
    ++writes_;
    control->setVisible(value);
}

void TRefreshCache::SetBarValues(QProgressBar* bar, int slot, int position, int max) {
    auto& cached = bars_.at(static_cast<size_t>(slot));
    // The maximum goes first because QProgressBar ignores a value outside its range: going from
    // 100 to 200 with position 150, the position would be lost but still cached.
    if (cached[1] != max) {
        cached[1] = max;
        ++writes_;
        bar->setMaximum(max);
    }
    if (cached[0] != position) {
        cached[0] = position;
        ++writes_;
        bar->setValue(position);
    }
}

void TRefreshCache::SetGaugeValues(TxGauge* gauge, int slot, int progress, int max) {
    auto& cached = gauges_.at(static_cast<size_t>(slot));
    if (cached[1] != max) {
        cached[1] = max;
        ++writes_;
        gauge->SetMaxValue(max);
    }
    if (cached[0] != progress) {
        cached[0] = progress;
        ++writes_;
        gauge->SetProgress(progress);
    }
}

void TRefreshCache::SetGridCell(TAdvGrid* grid, int row, const std::string& text) {
    if (Changed(grid_.at(static_cast<size_t>(row)), text)) grid->SetCellText(0, row, text);
}
