#pragma once
// The attach status chooser: the flavour of the flow list the files go to (with a poll of the
// node as the fifth choice) and, when asked for, what happens to a file once it was sent.

#include <cstdint>

#include "dialogs/DlgBase.h"

class QButtonGroup;
class QGroupBox;

class TAttachStatusForm : public TCfgDialog {
public:
    TAttachStatusForm(bool askOnSent, QWidget* parent = nullptr);

    // 0 Hold, 1 Normal, 2 Direct, 3 Crash, 4 Crash and Poll.
    int AttachIndex() const;
    // 0 Nothing, 1 Kill, 2 Truncate.
    int OnSent() const;

private:
    QButtonGroup* attach_;
    QButtonGroup* onSent_;
};

// The chosen attach index 0..4, -1 on Cancel; onSent (when given) gets the after-send choice.
int GetAttachStatus(int* onSent, QWidget* parent = nullptr);
// Hold 9, Normal 8, Direct 7, Crash 6 (and poll for the fifth choice); false on Cancel.
bool GetAttachStatusEx(int32_t& flavour, bool& poll, int* onSent, QWidget* parent = nullptr);
// The flavour and poll of an attach index; an index outside 0..4 is an internal error.
void AttachIndexToFlavour(int index, int32_t& flavour, bool& poll);
