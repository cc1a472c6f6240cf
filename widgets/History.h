#pragma once
// The remembered texts of the input lines: one list per history id, most recent first, shared by
// every control with that id and kept in history.bin between runs (loaded and saved by the
// configuration store). All on the main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/coll/Collections.h"
#include "core/io/StoredObject.h"

class THistoryItem : public TAdvCpObject {
public:
    THistoryItem() = default;
    THistoryItem(std::string text, bool pinned) : Pinned(pinned), Text(std::move(text)) {}

    // Entries the program makes are not pinned; only a pinned entry survives a full list.
    bool Pinned = false;
    std::string Text;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override;
};

class THistoryID : public TColl {
public:
    uint16_t Id = 0;

    // The items, then Id.
    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<THistoryID>(); }
    void CopySettingsTo(TColl& target) const override;
};

class THistoryColl : public TColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<THistoryColl>(); }
};

constexpr int64_t HistoryLimit = 30;

// Called once at start-up, before the history is loaded.
void RegisterHistoryClasses();

// The list with that id; when absent and create, a new one (and the global list when there is
// none yet); nil otherwise.
THistoryID* FindHistoryID(uint16_t id, bool create);
void AddHistoryString(uint16_t id, std::string_view text);
// Empty for an unknown id or index.
std::string GetHistoryString(uint16_t id, int64_t index);
int64_t HistoryCount(uint16_t id);
