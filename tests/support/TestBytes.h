#pragma once
// The contents of the files tests send and receive.

#include <cstdint>
#include <string>

// Bytes that no run of one letter could stand in for, the same for the same seed.
std::string TestBytes(size_t count, uint32_t seed);
// Writes the bytes, creating the directories above the file.
void WriteTestFile(const std::string& path, const std::string& bytes);
