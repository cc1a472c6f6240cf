#pragma once
// One whole compilation: every configured nodelist entry read through the compiler into an
// index in memory, which replaces nodelist.bin only when it is complete. A stopped or failed
// compilation leaves the old nodelist.bin as it was.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct TCompileJob {
    // Paths with a file-name mask, in the order of the nodelist file list.
    std::vector<std::string> Entries;
    // Read as they are, after the files the entries chose.
    std::vector<std::string> Files;
    int32_t DefaultZone = 0;
    std::string OutFile;
};

// The configured entries (made absolute against the home directory), [Main] DefaultZone and
// the compiled nodelist the reader opens, read under the configuration lock.
TCompileJob CompileJobFromConfig();

// A copy of the progress for a view.
struct TCompileProgress {
    int32_t FileIndex = 0; // 1-based index of the file being read, 0 before the first
    int32_t FileCount = 0;
    std::string CurrentFile;
    int64_t Lines = 0;
    int64_t Nodes = 0;
    int64_t Nets = 0;
    int32_t Percent = 0;
    int32_t Zone = 0;
    int32_t Net = 0;
    // The system's error text of a failure; empty while all goes well.
    std::string Error;
};

class TNdlCompilation {
public:
    explicit TNdlCompilation(TCompileJob job);

    // True when the new index replaced the old one; false when stopped or failed (the error
    // text then tells why; a stop leaves it empty).
    bool Run(const std::atomic<bool>& stop);
    TCompileProgress Progress() const;

    // Called after each ordinary node line; the compile thread pauses there now and then.
    std::function<void()> AfterNodeLine;
    // Puts the finished index in place; the atomic replacement of OutFile unless set.
    std::function<bool(std::string_view index, std::string& error)> Commit;

private:
    void SetError(const std::string& text);

    TCompileJob job_;
    mutable std::mutex lock_;
    TCompileProgress progress_;
    std::atomic<int64_t> lines_{0};
    std::atomic<int64_t> nodes_{0};
    std::atomic<int64_t> nets_{0};
    std::atomic<int32_t> zone_{0};
    std::atomic<int32_t> net_{0};
    std::atomic<int32_t> percent_{0};
};

// 1234567 as "1,234,567".
std::string WithThousands(int64_t n);
