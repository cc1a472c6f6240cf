#pragma once
// Plain send callbacks: the given paths in order (a directory gives its regular files, sorted
// by name), each handed to the protocol as an open stream. The transfer harness uses them, and
// the line until the session's own file traffic takes over.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocols/Protocol.h"

using TFileLogFn = std::function<void(const std::string&)>;

class TSentFiles {
public:
    TSentFiles(const std::vector<std::string>& paths, TFileLogFn log);

    void GetNext(TBaseProtocol& protocol);
    void Finish(TBaseProtocol& protocol, TSendDisposition disposition);

    [[nodiscard]] bool AllSent() const { return Sent == files_.size(); }

    uint32_t Sent = 0;
    uint32_t Failed = 0;
    uint64_t Bytes = 0;
    // Files handed to the protocol so far, so that one file's position is told from the next one's.
    uint32_t Started = 0;

private:
    std::vector<std::string> files_;
    size_t next_ = 0;
    TFileLogFn log_;
};
