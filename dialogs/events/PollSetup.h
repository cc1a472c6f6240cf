#pragma once
// The polls set-up: the periodical and the external polls (working copies put into the
// configuration at OK), the try counters and time-outs of mailer.ini's [Polls] and its four
// file-skip questions.

#include <array>
#include <cstdint>
#include <memory>

#include "config/records/NodeRecs.h"
#include "dialogs/DlgBase.h"

class QCheckBox;
class TAdvGrid;
class TxSpinEdit;

class TPollSetupForm : public TCfgDialog {
public:
    explicit TPollSetupForm(QWidget* parent = nullptr);
    ~TPollSetupForm() override;

    // The periodical or the external polls changed.
    bool PollsChanged() const { return changed_; }

protected:
    std::optional<TBadItem> FirstBadItem() override;
    void Commit() override;

private:
    std::optional<TBadItem> ReadPeriodical();
    std::optional<TBadItem> ReadExternal();

    uint32_t crc_ = 0;
    bool changed_ = false;
    std::unique_ptr<TPerPollColl> perPolls_;
    std::unique_ptr<TExtPollColl> extPolls_;

    TAdvGrid* periodical_;
    TAdvGrid* external_;
    // Busy, NoC, Fail, Retry, StandOff, TimeDial.
    std::array<TxSpinEdit*, 6> options_{};
    QCheckBox* transmitHold_;
    QCheckBox* directAsNormal_;
    // Ask before reject, ask before skip, reject the next *.tic, skip the next *.tic.
    std::array<QCheckBox*, 4> askFlags_{};
};

// The CRC of the polls' configuration: the external polls, the periodical polls and the poll
// options, in this order.
uint32_t PollsCrc(const TExtPollColl& extPolls, const TPerPollColl& perPolls);
// An external poll's options: four exit-code lists, the time-out and its exit code, nothing
// after them; each check shows its own message.
bool CheckExtPollOptions(const std::string& options, HWND owner);
// True when the periodical or the external polls changed; then "Cronner" takes them anew.
bool ConfigurePolls(QWidget* parent = nullptr);
