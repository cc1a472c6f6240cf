#pragma once
// The seam through which the configuration rules look nodes up in the compiled nodelist. The
// nodelist installs its finder at start-up; until then (and in tests without one) no node is
// listed.

#include "core/ftn/xFido.h"

class TNodeFinder {
public:
    virtual ~TNodeFinder() = default;
    // The nodelist entry or nil. The entry stays owned by the nodelist and valid until shutdown.
    // The finder takes the nodelist lock itself; callers hold neither the configuration lock nor
    // an imported-list lock, so the lock order cannot be broken from here.
    virtual const TFidoNode* FindNode(const TFidoAddress& addr) = 0;
};

// Not owned; nullptr takes the finder away again.
void SetNodeFinder(TNodeFinder* finder);
// Through the installed finder; nil without one.
const TFidoNode* FindListedNode(const TFidoAddress& addr);
