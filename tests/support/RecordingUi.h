#pragma once
// A TUiServices that records what core asked and answers from a script, installed for the
// lifetime of the object.

#include <deque>
#include <string>
#include <vector>

#include "core/base/Notices.h"

class TRecordingUi : public TUiServices {
public:
    TRecordingUi() { SetUiServices(this); }
    ~TRecordingUi() override { SetUiServices(nullptr); }
    TRecordingUi(const TRecordingUi&) = delete;
    TRecordingUi& operator=(const TRecordingUi&) = delete;

    void ShowTimedNotice(const std::string& text) override { Notices.push_back(text); }
    int MessageBox(const TMsgBoxRequest& request) override {
        Boxes.push_back(request);
        if (Answers.empty()) return DefaultButton(request.Flags);
        int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    int WheelScrollLines() override { return WheelLines; }

    std::vector<std::string> Notices;
    std::vector<TMsgBoxRequest> Boxes;
    std::deque<int> Answers;
    int WheelLines = 3;
};
