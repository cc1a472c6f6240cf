#pragma once
// Bytes written as numbers in a test, as the string a port or filter reads and writes.

#include <initializer_list>
#include <string>

inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}
