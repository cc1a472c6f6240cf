#pragma once
// The encrypted links: node addresses whose BinkP sessions are enciphered under a key made from
// a password. Each command changes the configuration at once and saves it; a key is never
// shown, only set anew.

#include <cstdint>

#include "core/ftn/FidoAddress.h"
#include "dialogs/DlgBase.h"

class QListWidget;
class QPushButton;

class TEncryptedLinksForm : public TCfgDialog {
public:
    explicit TEncryptedLinksForm(QWidget* parent = nullptr);

private:
    void Refresh();
    // The address of the selected row; false when none is selected.
    bool Selected(TFidoAddress& addr) const;
    void AddLink();
    void ChangeLink(const TFidoAddress& addr);
    void RemoveLink();
    void SortLinks();
    // A save that finally fails closes the program.
    void Save();

    QListWidget* list_;
    QPushButton* change_;
    QPushButton* remove_;
    QPushButton* sort_;
};

// The help page of the encrypted links and of their keys.
constexpr uint32_t EncryptedLinksHelpContext = 2040;

// Always true.
bool ConfigureEncryptedLinks(QWidget* parent = nullptr);
