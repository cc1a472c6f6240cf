#pragma once
// A station template: the station data sent in the handshake, the banner and the AKA table of
// remote masks and the local addresses shown to them. The banner's file name and whether it is
// read from that file are settings of the whole station, stored at once on OK.

#include "config/records/DialupRecs.h"
#include "dialogs/DlgBase.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TAdvGrid;

class TFidoTemplateEditor : public TCfgDialog {
public:
    TFidoTemplateEditor(TStationRec& station, QWidget* parent = nullptr);

protected:
    std::optional<TBadItem> FirstBadItem() override;
    void Commit() override;

private:
    void ShowBannerSource();
    void BrowseBannerFile();

    TStationRec& station_;
    QLineEdit* name_;
    TAdvGrid* emsi_;
    QPlainTextEdit* banner_;
    QCheckBox* fromFile_;
    QLineEdit* bannerFile_;
    QPushButton* browse_;
    TAdvGrid* akas_;
};

bool EditStationTemplate(TStationRec& station, QWidget* parent = nullptr);
