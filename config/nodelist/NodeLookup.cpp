/*
 * Gives the program one shared reader of the compiled nodelist, made on the first look-up and
 * guarded by one recursive lock. A look-up enters the lock, gets the reader from NodeController
 * and asks it for the node; while the compile flag is set it gets no reader and finds nothing.
 * InitNdlUtil clears that flag and offers the look-up to the configuration rules, and
 * FreeNodeController drops the reader but keeps its nodes alive.
 */
#include "config/nodelist/NodeLookup.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

#include "config/nodelist/AdvNodeLookup.h"
#include "config/nodelist/NodeFinder.h"
#include "config/store/CfgStore.h"

std::atomic<bool> NodelistCompiling{false};

namespace {

// Recursive because FindNode holds it while NodeController, and CurrentNodelistFile below that,
// take it again.
std::recursive_mutex ndlLock;
std::unique_ptr<TNodeController> controller;
// Nodes handed out by readers that are gone: callers may still hold them.
std::vector<std::unique_ptr<TFidoNode>> keepList;
std::string nodelistFile;

std::mutex loggerLock;
std::function<void(const std::string&)> ndlLogger;

// Lets the configuration rules look nodes up here without depending on the nodelist.
class TCompiledNodeFinder : public TNodeFinder {
public:
    const TFidoNode* FindNode(const TFidoAddress& addr) override { return ::FindNode(addr); }
};
TCompiledNodeFinder compiledFinder;

} // namespace

void NdlEnter() {
    ndlLock.lock();
}
void NdlLeave() {
    ndlLock.unlock();
}

void SetNodelistFile(const std::string& path) {
    TNdlLock lock;
    // Read only when a reader is made, so an existing reader keeps its file until it is freed.
    nodelistFile = path;
}

std::string CurrentNodelistFile() {
    TNdlLock lock;
    return nodelistFile.empty() ? NodelistFileName() : nodelistFile;
}

void SetNodelistLogger(std::function<void(const std::string&)> logger) {
    std::lock_guard guard(loggerLock);
    ndlLogger = std::move(logger);
}

void NodelistLog(const std::string& line) {
    std::function<void(const std::string&)> logger;
    {
        std::lock_guard guard(loggerLock);
        // The logger runs from a copy outside loggerLock, so one that calls back into NodelistLog
        // or SetNodelistLogger does not deadlock.
        logger = ndlLogger;
    }
    if (logger)
        logger(line);
    else
        std::cerr << line << '\n';
}

TNodeController* NodeController() {
    TNdlLock lock;
    if (NodelistCompiling) return nullptr;
    if (!controller) controller = std::make_unique<TNodeController>(CurrentNodelistFile(), NodelistLog);
    return controller.get();
}

TFidoNode* FindNode(const TFidoAddress& addr) {
    TNdlLock lock;
    TNodeController* reader = NodeController();
    return reader ? reader->FindNode(addr) : nullptr;
}

void InitNdlUtil() {
    TNdlLock lock;
    NodelistCompiling = false;
    InitNodeCaches();
    SetNodeFinder(&compiledFinder);
}

void FreeNodeController() {
    TNdlLock lock;
    if (!controller) return;
    for (auto& node : controller->TakeFound()) keepList.push_back(std::move(node));
    controller.reset();
}

void DoneNdlUtil() {
    SetNodeFinder(nullptr);
    TNdlLock lock;
    DoneNodeCaches();
    controller.reset();
    keepList.clear();
}
