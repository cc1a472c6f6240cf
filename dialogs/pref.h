#pragma once
// The preferences: the colours of the gauges, the log views, the partial-receive list and the
// info panel, the tray, the timeout key, HTML Help, the session flag files and the interface
// language.

#include <array>
#include <cstddef>
#include <cstdint>

#include "dialogs/DlgBase.h"

class QCheckBox;
class QComboBox;
class QPushButton;

// The colour targets of the colour page, in the order of its box.
enum class TColorTarget { Gauge = 0, Logger = 1, BadWazoo = 2, InfoPanel = 3 };

// Back and fore colour of each target; InfoPanel has a back colour only.
using TPrefColors = std::array<std::array<uint32_t, 2>, 4>;

// What "Default Colors" and "System Colors" give a target.
std::array<uint32_t, 2> DefaultColors(TColorTarget target);
std::array<uint32_t, 2> SystemColors(TColorTarget target);

class TPreferences : public TCfgDialog {
public:
    TPreferences(int32_t languageIndex, QWidget* parent = nullptr);

    int32_t LanguageIndex() const;
    const TPrefColors& Colors() const { return colors_; }

protected:
    void Commit() override;

private:
    TColorTarget Target() const;
    void ShowSwatches();
    void ChooseColor(size_t which);
    void SetTargetColors(const std::array<uint32_t, 2>& colors);

    TPrefColors colors_{};
    QCheckBox* alwaysInTray_;
    QCheckBox* useSpace_;
    QCheckBox* disableHtmlHelp_;
    QCheckBox* sessionOk_;
    QCheckBox* sessionFail_;
    QComboBox* language_;
    QComboBox* target_;
    QPushButton* swatches_[2];
};

// On OK true with the chosen language in languageIndex; the caller switches to it.
bool EditPreferences(int32_t& languageIndex, QWidget* parent = nullptr);
