#pragma once
// The descriptors this process holds open, counted in /proc/self/fd.

#include <filesystem>

inline int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}
