/*
 * Sets up and runs binkd as a test peer inside one root directory. The constructor makes the
 * directories and writes the configuration that Serve and Call later pass to the program, so the
 * node object must come first. Outgoing files are queued through a flow file in the outbound, and
 * results are read back from the log, the flow file or the inbound directory. The free functions
 * start the program under test, connect to a listener and collect received files.
 */
#include "tests/tools/BinkdNode.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/PtyPair.h"

namespace fs = std::filesystem;

bool BinkdInstalled() {
    return HaveProgram("binkd");
}

TBinkdNode::TBinkdNode(const std::string& root, const std::string& password, uint16_t ourPort,
                       const std::string& nodeOptions)
    : Root(root), Inbound(root + "/inb"), Port(FreeTcpPort()) {
    for (const char* sub : {"outb", "inb", "inb-ns", "log", "spool"})
        fs::create_directories(Root + "/" + sub);
    std::ofstream cfg(Root + "/binkd.cfg");
    cfg << "domain fidonet " << Root << "/outb 2\n"
        << "address 2:5020/1@fidonet\n"
        << "sysname \"Node A\"\nlocation \"Loopback\"\nsysop \"Test A\"\nnodeinfo 115200,TCP,BINKP\n"
        << "log " << Root << "/log/binkd.log\nloglevel 6\nconlog 0\n"
        << "iport " << Port << "\noport " << ourPort << "\nlisten 127.0.0.1:" << Port << "\n"
        << "inbound " << Root << "/inb\ninbound-nonsecure " << Root << "/inb-ns\n"
        << "pid-file " << Root << "/binkd.pid\n"
        << "node " << nodeOptions << (nodeOptions.empty() ? "" : " ")
        << "2:5020/2@fidonet 127.0.0.1:" << ourPort << " " << password << "\n";
}

void TBinkdNode::Flow(const std::vector<std::string>& paths) {
    // The name is the address 2:5020/2 in hex: net 5020 is 139c and node 2 is 0002. Opening
    // truncates, so a second call replaces the list.
    std::ofstream flo(Root + "/outb/139c0002.flo");
    for (const auto& path : paths) flo << "^" << path << "\n";
}

bool TBinkdNode::FlowEmpty() const {
    std::string flo = Root + "/outb/139c0002.flo";
    // A list that was removed and one cut to zero length both count as done.
    return !fs::exists(flo) || fs::file_size(flo) == 0;
}

std::string TBinkdNode::Log() const {
    return TestFileText(Root + "/log/binkd.log");
}

pid_t TBinkdNode::SessionPid(const std::string& marker) const {
    std::istringstream lines(Log());
    std::string line;
    static const std::regex pid(R"(\[(\d+)\])");
    while (std::getline(lines, line)) {
        std::smatch m;
        // A line with the marker but no bracketed number is passed over; "[1234]" gives 1234.
        if (line.find(marker) != std::string::npos && std::regex_search(line, m, pid)) return std::stoi(m[1]);
    }
    return 0;
}

std::unique_ptr<ChildProcess> TBinkdNode::Serve(const std::vector<std::string>& flags) {
    std::vector<std::string> argv = {ProgramPath("binkd"), "-s", "-q"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    // The configuration path comes last, after any flags.
    argv.push_back(Root + "/binkd.cfg");
    return std::make_unique<ChildProcess>(argv);
}

std::unique_ptr<ChildProcess> TBinkdNode::Call(const std::vector<std::string>& flags) {
    std::vector<std::string> argv = {ProgramPath("binkd"), "-p", "-q"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.insert(argv.end(), {"-P", "2:5020/2", Root + "/binkd.cfg"});
    return std::make_unique<ChildProcess>(argv);
}

std::unique_ptr<ChildProcess> StartXferBinkp(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {KELVO_XFER_PROGRAM, "binkp"};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(argv);
}

plat::UniqueFd ConnectWhenListening(uint16_t port, std::chrono::milliseconds bound) {
    plat::UniqueFd fd;
    // fd keeps the last attempt, so it is invalid when the bound ran out.
    WaitUntil([&] { return (fd = ConnectLoopback(port)).valid(); }, bound);
    return fd;
}

std::vector<std::pair<std::string, std::string>> DirectoryFiles(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        files.emplace_back(entry.path().filename().string(), TestFileText(entry.path().string()));
    }
    // The iterator gives no fixed order; sorting lets tests compare whole lists.
    std::sort(files.begin(), files.end());
    return files;
}
