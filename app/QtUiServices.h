#pragma once
// The notices and question boxes of the program, shown with Qt.

#include "core/Notices.h"

class TQtUiServices : public TUiServices {
public:
    void ShowTimedNotice(const std::string& text) override;
    int MessageBox(const TMsgBoxRequest& request) override;
    int WheelScrollLines() override;
};
