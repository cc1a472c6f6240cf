#pragma once
// Directory search by a Windows mask ("dir/*.pkt"; "\" is accepted as a separator).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/DirectoryCalls.h"

struct TFindRec {
    int32_t Attr = 0;
    int64_t Size = 0;
    uint32_t Time = 0; // Unix seconds of the last write
    std::string Name;

    std::unique_ptr<plat::DirSearch> Search;
    std::string Mask;
    int32_t WantedAttrs = 0;
    bool DirectoriesOnly = false;
};

// attrs as callers pass them: entries that are hidden, system or directories are found only
// when attrs names that attribute. op 1 finds directories only. False when nothing was found,
// with the last error file not found, path not found or no more files.
bool FindFirstRecEx(std::string_view mask, int32_t attrs, int op, TFindRec& rec);
bool FindFirstRec(std::string_view mask, int32_t attrs, TFindRec& rec);
bool FindNextRec(TFindRec& rec);
void FindCloseRec(TFindRec& rec);
