#pragma once
// The editor of one event atom: its type from the language's type list and the parameter page
// of the type's kind. Each number and element type remembers its own value while the dialog is
// open, so that trying another type and coming back loses nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/records/EventRecs.h"
#include "dialogs/DlgBase.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTabWidget;
class TAdvGrid;
class TxSpinEdit;

struct TCmdCaption {
    int32_t Typ = 0;
    std::string Caption;
};

class TAtomEditorForm : public TCfgDialog {
public:
    // With an atom the dialog starts from its type and values; the atom itself is not changed.
    explicit TAtomEditorForm(const TEventAtom* atom, QWidget* parent = nullptr);

    int32_t Typ() const;
    // A new atom of the shown type with the values the dialog holds.
    std::unique_ptr<TEventAtom> GetAtom() const;
    const std::vector<TCmdCaption>& Types() const { return types_; }

protected:
    std::optional<TBadItem> FirstBadItem() override;

private:
    void FillCombo();
    void UpdateNB();
    void SetAtom(const TEventAtom& atom);
    void StoreSpinValue();
    void StoreComboValue();
    // The clamped value of the number type shown.
    int32_t SpinValue() const;

    std::vector<TCmdCaption> types_;
    std::map<int32_t, int32_t> spinValues_;
    std::map<int32_t, int32_t> comboIds_;
    // Set while a page is being filled: what the program writes is no choice of the user.
    bool filling_ = false;

    QComboBox* typ_;
    QStackedWidget* pages_;
    QLabel* stringLabel_;
    QLineEdit* string_;
    QComboBox* combo_;
    QLabel* spinLabel_;
    TxSpinEdit* spin_;
    QLabel* str1Label_;
    QLineEdit* str1_;
    QLabel* str2Label_;
    QLineEdit* str2_;
    QTabWidget* memos_;
    QPlainTextEdit* memo1_;
    QPlainTextEdit* memo2_;
    QLabel* gridLabel_;
    QLineEdit* gridString_;
    TAdvGrid* grid_;
};

// A new atom built from the dialog on OK (the caller puts it in place of the old one), else nil.
std::unique_ptr<TEventAtom> EditEventAtom(const TEventAtom* atom, QWidget* parent = nullptr);
