#pragma once
// A dial-up line: its name, the station, port, modem and restriction scheme it uses (or the
// defaults of their lists), its log file, fax folder and the events linked to it.

#include <vector>

#include "config/records/DialupRecs.h"
#include "dialogs/DlgBase.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TMainCfgColl;

class TMailerLineCfgForm : public TCfgDialog {
public:
    TMailerLineCfgForm(TLineRec& line, const TMainCfgColl& lists, QWidget* parent = nullptr);

    // The linked events differ from those the line had.
    bool EventsChanged() const { return eventsChanged_; }

protected:
    void Commit() override;

private:
    std::vector<int32_t> LinkedIds() const;
    void MoveSelected(bool fromLinked);
    void ShowEvents(int availableRow, int linkedRow);
    // The events dialog; on its OK the lists show the events as saved.
    void EditEvents();

    TLineRec& line_;
    const TMainCfgColl& lists_;
    TElementColl available_;
    TElementColl linked_;
    bool eventsChanged_ = false;
    bool eventsEdited_ = false;
    QLineEdit* name_;
    QComboBox* station_;
    QComboBox* port_;
    QComboBox* modem_;
    QComboBox* restrict_;
    QLineEdit* logFile_;
    QLineEdit* faxInbound_;
    QListWidget* availableList_;
    QListWidget* linkedList_;
    QPushButton* link_;
    QPushButton* unlink_;
};

// eventsChanged: the line's linked events changed (set on OK only).
bool EditMailerLine(TLineRec& line, const TMainCfgColl& lists, bool& eventsChanged,
                    QWidget* parent = nullptr);
