/*
 * Makes repeatable contents from a seeded mt19937, whose sequence the C++ standard fixes, and
 * writes them in binary mode, replacing an existing file.
 */
#include "tests/support/TestBytes.h"

#include <filesystem>
#include <fstream>
#include <random>

std::string TestBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

void WriteTestFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
