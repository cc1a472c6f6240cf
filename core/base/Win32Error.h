#pragma once
// The error a component raises for a failed system call, with the code and the system's text.

#include <cstdint>
#include <stdexcept>

class EWin32Error : public std::runtime_error {
public:
    explicit EWin32Error(uint32_t code);
    [[nodiscard]] uint32_t ErrorCode() const { return code_; }

private:
    uint32_t code_;
};

// Raises EWin32Error for code; nothing for 0.
void RaiseWin32Error(uint32_t code);
