/*
 * Walks the directory chain of a TIFF held in memory and reads numbers and texts out of it.
 */
#include "tests/engine/fax/TiffDirs.h"

namespace {

uint32_t Le(const std::string& file, size_t at, int bytes) {
    uint32_t v = 0;
    // Starts at the highest byte, so 2A 00 gives 42; positions past the end of the file are
    // skipped.
    for (int i = bytes - 1; i >= 0; --i)
        if (at + static_cast<size_t>(i) < file.size())
            v = (v << 8) | static_cast<uint8_t>(file[at + static_cast<size_t>(i)]);
    return v;
}

} // namespace

std::string TTiffDir::Text(const std::string& file, uint16_t tag) const {
    auto it = Entries.find(tag);
    if (it == Entries.end() || it->second.Count == 0) return {};
    const TTiffEntry& e = it->second;
    // A text of up to 4 bytes lies in its entry's value field: after the 2-byte entry count, 12
    // bytes for each earlier entry and 8 for tag, type and count. The map's index matches the file
    // because TIFF sorts entries by tag.
    size_t at = e.Count <= 4 ? Offset + 2 + 12 * static_cast<size_t>(std::distance(Entries.begin(), it)) + 8
                             : e.Value;
    return file.substr(at, e.Count - 1);
}

std::vector<TTiffDir> ReadTiffDirs(const std::string& file) {
    std::vector<TTiffDir> dirs;
    if (file.size() < 8 || file.compare(0, 2, "II") != 0 || Le(file, 2, 2) != 42) return dirs;
    // The limit of 100 ends a chain that loops back on itself.
    for (uint32_t at = Le(file, 4, 4); at != 0 && at + 2 <= file.size() && dirs.size() < 100;) {
        TTiffDir dir;
        dir.Offset = at;
        const uint32_t count = Le(file, at, 2);
        for (uint32_t i = 0; i < count; ++i) {
            size_t e = at + 2 + 12 * i;
            dir.Entries[static_cast<uint16_t>(Le(file, e, 2))] = {static_cast<uint16_t>(Le(file, e + 2, 2)),
                                                                  Le(file, e + 4, 4), Le(file, e + 8, 4)};
        }
        at = Le(file, at + 2 + 12 * count, 4);
        dirs.push_back(std::move(dir));
    }
    return dirs;
}
