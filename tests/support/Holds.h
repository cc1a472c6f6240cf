#pragma once
// Whether a log or a reply holds a text: the check most tests of logged lines make.

#include <string>

inline bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
