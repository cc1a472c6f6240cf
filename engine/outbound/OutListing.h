#pragma once
// The nodes' files as the scan listed them: the name each has in the case found and what the
// listing said of it. The collection that follows a scan (the Outbound Manager's round) takes
// them from here instead of looking for each name again in every case, which costs a look-up
// of the file system per candidate name in directories that hold every node's files.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ftn/FidoAddress.h"
#include "core/io/Files.h"

// binkd's call flag beside a node's busy flag.
constexpr std::string_view CallFlagExtension = ".CSY";

struct TFidoAddressOrder {
    bool operator()(const TFidoAddress& a, const TFidoAddress& b) const { return CompareFidoAddr(a, b) < 0; }
};

struct TListedFile {
    int32_t Code = 0;
    // Within the node's directory.
    std::string Name;
    TFileInfo Info;
};

struct TListedNode {
    // Where the node's files lie, in the case found.
    std::string Dir;
    // Its files lie in more than one directory (two point or zone directories whose names differ
    // only in case): the listing does not tell which name the design's look-up would find.
    bool ManyDirs = false;
    // One file a status code 1-11, the one the design's look-up finds first.
    std::vector<TListedFile> Files;
    // binkd's call flag in the case found; empty when none was listed.
    std::string CallFlag;

    const TListedFile* File(int32_t code) const;
    // Records a file of the node; of two with the same code the design's upper-case name wins,
    // else the first listed.
    void Add(const std::string& dir, TListedFile file);
    void AddCallFlag(const std::string& dir, const std::string& name);

private:
    void In(const std::string& dir);
};

using TListedNodes = std::map<TFidoAddress, TListedNode, TFidoAddressOrder>;
// A scan's listing, shared by the callers that took the tree of that scan.
using TSharedListing = std::shared_ptr<const TListedNodes>;
