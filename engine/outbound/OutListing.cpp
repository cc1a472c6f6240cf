/*
 * Gathers one node's listed files into a record with at most one file per code, noting when they
 * come from differently spelled directories.
 */
#include "engine/outbound/OutListing.h"

#include <algorithm>

namespace {

bool IsUpperCaseName(const std::string& name) {
    return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

} // namespace

const TListedFile* TListedNode::File(int32_t code) const {
    for (const TListedFile& file : Files)
        if (file.Code == code) return &file;
    return nullptr;
}

// Must run before the caller stores its entry: the directory is taken only while the record is
// still empty. The comparison is exact, so a spelling that differs in case sets ManyDirs.
void TListedNode::In(const std::string& dir) {
    if (Dir.empty() && Files.empty() && CallFlag.empty())
        Dir = dir;
    else if (dir != Dir)
        ManyDirs = true;
}

void TListedNode::Add(const std::string& dir, TListedFile file) {
    In(dir);
    for (TListedFile& known : Files) {
        if (known.Code != file.Code) continue;
        // Replaces only a name with lower-case letters by one without; otherwise the earlier entry
        // stays.
        if (IsUpperCaseName(file.Name) && !IsUpperCaseName(known.Name)) known = std::move(file);
        return;
    }
    Files.push_back(std::move(file));
}

void TListedNode::AddCallFlag(const std::string& dir, const std::string& name) {
    In(dir);
    if (CallFlag.empty()) CallFlag = name;
}
