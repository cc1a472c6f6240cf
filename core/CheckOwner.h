#pragma once
// Where the show-on-failure checks of the FTN model report: the dialog that runs the check
// passes itself, and a nil owner means silence. The checks themselves stay free of any window
// code.

#include <string>

class TCheckOwner {
public:
    virtual ~TCheckOwner() = default;
    virtual void ShowError(const std::string& text) = 0;
    // A Yes/No question with the warning icon; true for Yes.
    virtual bool AskYesNoWarn(const std::string& text) = 0;
};
