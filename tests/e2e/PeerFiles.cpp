/*
 * Answers questions about a session from what lies on disk at the moment of the call, keeping no
 * state, so a test can ask again and again. The content and log searches go through FilesOf, whose
 * sorting gives joined logs a stable order. TcpListening reads the kernel's socket table instead.
 */
#include "tests/e2e/PeerFiles.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;

std::vector<fs::path> FilesOf(const std::string& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    // A missing directory sets ec and yields an empty range instead of throwing.
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

bool DirHolds(const std::string& dir, const std::string& bytes) {
    // Sizes are compared first, so a file of another length is never read.
    for (const fs::path& file : FilesOf(dir))
        if (fs::file_size(file) == bytes.size() && TestFileText(file.string()) == bytes) return true;
    return false;
}

std::string AllLogs(const TStation& station) {
    std::string text;
    for (const fs::path& file : FilesOf(station.Logs(""))) {
        std::string log = TestFileText(file.string());
        // The binary session log says nothing to a reader of the test's output.
        if (log.find('\0') != std::string::npos)
            log = std::to_string(log.size()) + " bytes of binary records";
        text += "==== " + file.filename().string() + "\n" + log + "\n";
    }
    return text;
}

std::string IpLineLogs(const TStation& station) {
    std::string text;
    for (const fs::path& file : FilesOf(station.Logs("")))
        if (file.filename().string().starts_with("IP_")) text += TestFileText(file.string());
    return text;
}

bool TcpListening(uint16_t port) {
    std::istringstream table(TestFileText("/proc/net/tcp"));
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const size_t colon = local.find(':');
        if (colon == std::string::npos || state != "0A") continue;
        // The local field is address:port in hexadecimal: port 24554 ends in :5FEA. State 0A,
        // checked above, is a listening socket.
        if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) return true;
    }
    return false;
}
