#pragma once
// The internal error of the program: every impossibility and every failed system call that the
// program cannot go on after raises EGlobalFailure through GlobalFail, its text prefixed "GF ".

#include <stdexcept>
#include <string>

#include "core/text/Format.h"

class EGlobalFailure : public std::runtime_error {
public:
    explicit EGlobalFailure(const std::string& text) : std::runtime_error("GF " + text) {}
};

[[noreturn]] void GlobalFailText(const std::string& text);

template <typename... Args> [[noreturn]] void GlobalFail(std::string_view fmt, const Args&... args) {
    GlobalFailText(Format(fmt, args...));
}
