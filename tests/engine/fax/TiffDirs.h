#pragma once
// A reader of the little-endian TIFF files the fax writes, for checks that the tools do not
// show: where each directory and value lies.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TTiffEntry {
    uint16_t Type = 0;
    uint32_t Count = 0;
    uint32_t Value = 0;
};

struct TTiffDir {
    uint32_t Offset = 0;
    std::map<uint16_t, TTiffEntry> Entries;
    // The entry's text: from the entry itself or from the file.
    std::string Text(const std::string& file, uint16_t tag) const;
};

// The directories in file order; empty when the header is not "II" 42.
std::vector<TTiffDir> ReadTiffDirs(const std::string& file);
