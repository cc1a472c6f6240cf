#pragma once
// A dial-up line: its name, the station, port, modem and restriction scheme it uses (or the
// defaults of their lists), its log file, fax folder and the events linked to it.

#include <vector>

#include "config/records/DialupRecs.h"
#include "dialogs/DlgBase.h"

class QComboBox;
class QLineEdit;
class TEventLinks;
class TMainCfgColl;

class TMailerLineCfgForm : public TCfgDialog {
public:
    TMailerLineCfgForm(TLineRec& line, const TMainCfgColl& lists, QWidget* parent = nullptr);

    // The linked events differ from those the line had.
    bool EventsChanged() const { return eventsChanged_; }

protected:
    void Commit() override;

private:
    TLineRec& line_;
    const TMainCfgColl& lists_;
    bool eventsChanged_ = false;
    QLineEdit* name_;
    QComboBox* station_;
    QComboBox* port_;
    QComboBox* modem_;
    QComboBox* restrict_;
    QLineEdit* logFile_;
    QLineEdit* faxInbound_;
    TEventLinks* events_;
};

// eventsChanged: the line's linked events changed (set on OK only).
bool EditMailerLine(TLineRec& line, const TMainCfgColl& lists, bool& eventsChanged,
                    QWidget* parent = nullptr);
