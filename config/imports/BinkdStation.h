#pragma once
// The station's own statements of a binkd.cfg (address, sysname, sysop, location, iport), with
// which a first run that imports that file fills in the station.

#include <string>

struct TBinkdStation {
    // The addresses without their "@domain" parts, one blank between them.
    std::string Addresses;
    std::string Name;
    std::string Sysop;
    std::string Location;
    // The port binkd listens on ("iport"): its number, the BinkP port for the service name
    // "binkp"; empty when not given or not a port.
    std::string Port;
};

// The first statement of each kind; a file that cannot be opened gives nothing.
TBinkdStation ReadBinkdStation(const std::string& fileName);
