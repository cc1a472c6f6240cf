#pragma once
// The programs a line, "Cronner" or the whole program started and whose end is still to be
// seen and logged.

#include <memory>
#include <string>

#include "core/coll/Collections.h"
#include "core/io/Processes.h"

class TProcessNfo : public TObject {
public:
    TProcessInformation Info;
    // The command as it was given, for the exit line.
    std::string Command;
};

class TProcessColl : public TColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TProcessColl>(); }
};
