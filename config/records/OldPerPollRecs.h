#pragma once
// The periodic polls of older files, two parallel string lists: only loaded, and folded into the
// current periodic polls by AfterLoad (FoldOldPerPolls, config/records/OldRecs.h).

#include <memory>

#include "core/coll/xColl.h"

// A cron record (old periodic polls).
class TPerPollsCollA_3240 : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TPerPollsCollA_3240>(); }
};

// Its address list (old periodic polls).
class TPerPollsCollB_3250 : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TPerPollsCollB_3250>(); }
};
