#pragma once
// The path names of the working directories (mailer.ini [Paths]) and the outbound's default
// zone. The inbound, outbound, log and flags directories take effect at once; the home and the
// configuration directory only in a new run, so a change of either ends in a restart.

#include <array>
#include <cstdint>
#include <string>

#include "dialogs/DlgBase.h"

class QSpinBox;
class TAdvGrid;

enum class TPathNamesOutcome { Cancelled, Changed, Restart };

class TPathNamesForm : public TCfgDialog {
public:
    static constexpr int Rows = 8;

    explicit TPathNamesForm(QWidget* parent = nullptr);

    TPathNamesOutcome Outcome() const { return outcome_; }

protected:
    void Commit() override;

private:
    std::array<std::string, Rows> loaded_;
    TPathNamesOutcome outcome_ = TPathNamesOutcome::Cancelled;
    TAdvGrid* grid_;
    QSpinBox* zone_;
};

// Restart: the home or the configuration directory changed and the user was told that the
// program ends now; the caller restarts it on the new paths.
TPathNamesOutcome ConfigurePathNames(QWidget* parent = nullptr);
