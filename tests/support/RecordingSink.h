#pragma once
// A window that records the messages posted or sent to it, from any thread, and keeps the
// objects posted with them for the test to read.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/base/Messages.h"

class TRecordingSink : public TWindowSink {
public:
    struct Entry {
        uint32_t Msg;
        intptr_t WParam;
        const TMailerThread* Line = nullptr;
        bool operator==(const Entry&) const = default;
    };

    struct Payload {
        uint32_t Msg;
        std::shared_ptr<TObject> Obj;
    };

    void Post(TWinMsg msg) override {
        std::lock_guard lock(mutex_);
        entries_.push_back({msg.Msg, msg.WParam, msg.Line});
        if (msg.Obj) payloads_.push_back({msg.Msg, std::shared_ptr<TObject>(std::move(msg.Obj))});
    }
    void Send(TWinMsg msg, const THandle*) override { Post(std::move(msg)); }

    std::vector<uint32_t> Messages() {
        std::lock_guard lock(mutex_);
        std::vector<uint32_t> numbers;
        for (const Entry& e : entries_) numbers.push_back(e.Msg);
        return numbers;
    }
    int Count(uint32_t msg) {
        std::vector<uint32_t> numbers = Messages();
        return static_cast<int>(std::count(numbers.begin(), numbers.end(), msg));
    }
    std::vector<Entry> Take() {
        std::lock_guard lock(mutex_);
        payloads_.clear();
        return std::exchange(entries_, {});
    }
    // The objects posted with msg, oldest first, as T.
    template <typename T> std::vector<std::shared_ptr<T>> PayloadsOf(uint32_t msg) {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<T>> found;
        for (const Payload& p : payloads_)
            if (p.Msg == msg) found.push_back(std::dynamic_pointer_cast<T>(p.Obj));
        return found;
    }

private:
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<Payload> payloads_;
};

// Registers a recording sink as the dispatcher window for one test.
class TRecordingDispatcher {
public:
    TRecordingDispatcher() : Sink(std::make_shared<TRecordingSink>()) {
        MainWinHandle = RegisterWindow(Sink);
    }
    ~TRecordingDispatcher() { UnregisterWindow(MainWinHandle.exchange(0)); }
    TRecordingDispatcher(const TRecordingDispatcher&) = delete;
    TRecordingDispatcher& operator=(const TRecordingDispatcher&) = delete;

    std::shared_ptr<TRecordingSink> Sink;
};
