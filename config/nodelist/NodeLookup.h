#pragma once
// Nodelist access for the whole program: the nodelist lock, the one reader of nodelist.bin
// (made on the first look-up), the nodes it handed out, and the compile flag.

#include <atomic>
#include <functional>
#include <string>

#include "config/nodelist/NodeController.h"
#include "core/ftn/xFido.h"

void NdlEnter();
void NdlLeave();

class TNdlLock {
public:
    TNdlLock() { NdlEnter(); }
    ~TNdlLock() { NdlLeave(); }
    TNdlLock(const TNdlLock&) = delete;
    TNdlLock& operator=(const TNdlLock&) = delete;
};

// True while a compilation runs; look-ups find nothing then, and the engine skips its poll
// calculation.
extern std::atomic<bool> NodelistCompiling;

// The node, owned by the nodelist access and valid until DoneNdlUtil; nil when the nodelist
// does not hold it or while a compilation runs.
TFidoNode* FindNode(const TFidoAddress& addr);
// The reader, made when there is none; nil while a compilation runs. Only under the nodelist
// lock, for walking the net table and the loaded nets.
TNodeController* NodeController();

void InitNdlUtil();
// Frees the reader; the nodes it handed out move to the keep list.
void FreeNodeController();
void DoneNdlUtil();

// The compiled nodelist the reader opens: NodelistFileName unless set (tools and tests).
void SetNodelistFile(const std::string& path);
std::string CurrentNodelistFile();
// Where the reader's and the compiler's complaints go; stderr until set.
void SetNodelistLogger(std::function<void(const std::string&)> logger);
void NodelistLog(const std::string& line);
