#pragma once
// The base of the configuration dialogs. A dialog edits a working copy; OK first looks for the
// first bad item (its page brought forward, the item focused, its message shown, the dialog left
// open), then commits the copy only when it differs from what was loaded. Components carry
// their design names as object names, so that the form translates itself from its form text.

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>

class QLabel;

struct TBadItem {
    QWidget* Item = nullptr;
    // Empty when the check that found the item has told the user already.
    std::string Message;
};

class TCfgDialog : public QDialog {
public:
    TCfgDialog(const char* objectName, int32_t formText, QWidget* parent);

    void accept() override;

protected:
    // Captions the form from its form text; called once the components exist, and again after a
    // language switch.
    void Translate();
    virtual std::optional<TBadItem> FirstBadItem() { return std::nullopt; }
    virtual bool Changed() const { return true; }
    virtual void Commit() {}

private:
    int32_t formText_;
};

// Shows item: every page control between it and the form turns to the page that holds it, then
// the item takes the focus.
void BringForward(QWidget* item);
// A label that may show text from outside (nodelists, remote data, files) never renders it.
QLabel* OutsideTextLabel(QWidget* parent, const char* objectName);
// Shows the form modally; true when it closed with OK.
bool RunModal(QDialog& form);
