#pragma once
// The station's own statements of a binkd.cfg (address, sysname, sysop, location), with which a
// first run that imports that file fills in the station.

#include <string>

struct TBinkdStation {
    // The addresses without their "@domain" parts, one blank between them.
    std::string Addresses;
    std::string Name;
    std::string Sysop;
    std::string Location;
};

// The first statement of each kind; a file that cannot be opened gives nothing.
TBinkdStation ReadBinkdStation(const std::string& fileName);
