#pragma once
// binkd 1.1a as the peer of the BinkP tests: one node (2:5020/1) with a temporary configuration on
// 127.0.0.1, our side being 2:5020/2, and the runs of kelvo-xfer against it.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "tests/support/ChildProcess.h"

[[nodiscard]] bool BinkdInstalled();

class TBinkdNode {
public:
    // nodeOptions go before the host of our node line ("-md", "-nomd"); ourPort is where binkd
    // calls us.
    TBinkdNode(const std::string& root, const std::string& password, uint16_t ourPort = 1,
               const std::string& nodeOptions = "");

    // Files binkd sends and deletes afterwards ("^" lines of the flow list of our node).
    void Flow(const std::vector<std::string>& paths);
    [[nodiscard]] bool FlowEmpty() const;
    [[nodiscard]] std::string Log() const;
    // The process that ran the session whose log line contains marker (binkd forks one per
    // session); 0 when the log has none.
    [[nodiscard]] pid_t SessionPid(const std::string& marker) const;

    std::unique_ptr<ChildProcess> Serve(const std::vector<std::string>& flags = {});
    // A one-shot poll of our node; extra flags such as "-m" or "-r" go before the config.
    std::unique_ptr<ChildProcess> Call(const std::vector<std::string>& flags = {});

    std::string Root;
    std::string Inbound;
    uint16_t Port = 0;
};

// kelvo-xfer binkp with the given transport and options.
std::unique_ptr<ChildProcess> StartXferBinkp(const std::vector<std::string>& args);
// Connects within the bound, retrying while the peer has not begun to listen.
plat::UniqueFd ConnectWhenListening(uint16_t port,
                                    std::chrono::milliseconds bound = std::chrono::seconds(10));
// Every regular file of the directory with its content, by name.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> DirectoryFiles(const std::string& dir);
