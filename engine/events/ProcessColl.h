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
public:
    TProcessNfo* Nfo(int64_t index) const { return At<TProcessNfo>(index); }

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TProcessColl>(); }
};

// The programs whose owner ended before them, or that were logged and wait to be closed.
// Always under its own lock.
TProcessColl& ProgramProcesses();
