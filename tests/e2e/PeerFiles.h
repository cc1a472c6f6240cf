#pragma once
// Files and logs of the sessions between a station and a real peer: what a test places for a
// session and how it finds what arrived, under whatever name the receiver gave it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/Station.h"
#include "tests/support/TestBytes.h"

// The regular files of the directory (not below it), sorted; none when it cannot be read.
std::vector<std::filesystem::path> FilesOf(const std::string& dir);
// Whether a regular file of the directory (not below it) holds exactly these bytes.
bool DirHolds(const std::string& dir, const std::string& bytes);
// Every log file of the station, each after a line with its name (a binary one only by its
// size): the test's output on failure.
std::string AllLogs(const TStation& station);
// The station's lines of the TCP/IP sessions (IP_*.LOG), one after the other.
std::string IpLineLogs(const TStation& station);
// Whether a socket of this machine listens on the TCP port (as /proc/net/tcp shows it): the
// sign that a daemon is up, which a probing connection would not leave unanswered.
bool TcpListening(uint16_t port);
