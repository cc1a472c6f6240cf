#pragma once
// The telephone line between two bridged simulators: each end posts to the other through it, and
// either end (or the bridge) going away cuts it.

#include <functional>
#include <mutex>
#include <string>

class TModemSim;

class TBridgeLink {
public:
    TBridgeLink(TModemSim& a, TModemSim& b, std::string connectText)
        : ends_{&a, &b}, connectText_(std::move(connectText)) {}

    const std::string& ConnectText() const { return connectText_; }
    // Runs action on the other end's thread; false when there is no other end any more.
    bool PostToPeer(const TModemSim* from, std::function<void(TModemSim&)> action);
    void Detach(const TModemSim* end);
    void DetachAll();

private:
    std::mutex lock_;
    TModemSim* ends_[2];
    const std::string connectText_;
};
