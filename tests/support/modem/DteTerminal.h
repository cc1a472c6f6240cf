#pragma once
// The terminal side of a simulated modem for tests: opens the pty slave raw and talks to it.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

class TDteTerminal {
public:
    // Throws when the device cannot be opened.
    explicit TDteTerminal(const std::string& path);

    int Fd() const { return fd_.get(); }
    void Send(std::string_view bytes);
    // Everything up to and including the first occurrence of text; on time-out what came, without
    // the text. What came after it stays for the next read.
    std::string ReadUntil(std::string_view text, std::chrono::milliseconds bound = std::chrono::seconds(5));
    // What is there now and what comes within the bound, at most n bytes.
    std::string ReadUpTo(size_t n, std::chrono::milliseconds bound = std::chrono::seconds(5));

private:
    // False when nothing came within the bound.
    bool Fill(std::chrono::steady_clock::time_point deadline);

    plat::UniqueFd fd_;
    std::string pending_;
};
