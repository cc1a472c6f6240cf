/*
 * Keeps the installed finder in one atomic pointer, read once per look-up so that test and call
 * agree.
 */
#include "config/nodelist/NodeFinder.h"

#include <atomic>

namespace {

std::atomic<TNodeFinder*> installedFinder{nullptr};

} // namespace

void SetNodeFinder(TNodeFinder* finder) {
    installedFinder = finder;
}

const TFidoNode* FindListedNode(const TFidoAddress& addr) {
    TNodeFinder* finder = installedFinder;
    return finder ? finder->FindNode(addr) : nullptr;
}
