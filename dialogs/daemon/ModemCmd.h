#pragma once
// The one-line box in which the operator types a command for the modem of a dial-up line in
// command mode; the answers show in the line's terminal.

#include <QPoint>

#include <optional>
#include <string>

#include "dialogs/DlgBase.h"

class QPushButton;
class THistoryLine;

// The commands typed here are remembered under this history id.
constexpr uint16_t ModemCmdHistoryId = 333;

class TModemCmdForm : public TCfgDialog {
public:
    explicit TModemCmdForm(QWidget* parent = nullptr);

    // What Send queued: the text with a '|' at its end.
    const std::string& Command() const { return command_; }

protected:
    std::optional<TBadItem> FirstBadItem() override;
    void Commit() override;

private:
    THistoryLine* line_;
    QPushButton* send_;
    std::string command_;
};

// Shows the box with its top-left corner at the screen point; the command to send, nothing when
// it was closed.
std::optional<std::string> AskModemCommand(QWidget* owner, const QPoint& at);
