#pragma once
// A logger that keeps its lines (level and text) and a process list of its own, for the tests
// of the external processes.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/events/ProcessColl.h"
#include "engine/log/AbstractLogger.h"

class TRecordingLogger : public TAbstractLogger {
public:
    struct Line {
        int Level;
        std::string Text;
    };

    TProcessColl& GetProcessColl() override { return processes_; }
    void Log(int level, std::string_view text) override {
        std::lock_guard lock(mutex_);
        lines_.push_back({level, std::string(text)});
    }
    std::vector<Line> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The texts of every line, one per row.
    std::string Text() {
        std::string all;
        for (const Line& l : Lines()) all += std::to_string(l.Level) + " " + l.Text + "\n";
        return all;
    }

private:
    std::mutex mutex_;
    std::vector<Line> lines_;
    TProcessColl processes_;
};
