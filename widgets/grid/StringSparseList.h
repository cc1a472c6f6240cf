#pragma once
// One row of the table grid: per column a text and an object reference, kept sparse.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/TObject.h"
#include "widgets/grid/SparseList.h"

inline constexpr char StringSparseListPutObjectError[] = "Grid StringSparseList InvalidOp (SPutObjectError)";

struct TStrItem {
    // Not owned: the grid's user keeps its objects.
    TObject* Object = nullptr;
    std::string Text;
};

class TStringSparseList {
public:
    int32_t Count() const { return list_.Count(); }
    std::string Get(int32_t index) const;
    // An empty text without an object frees the slot.
    void Put(int32_t index, std::string_view text);
    TObject* GetObject(int32_t index) const;
    // Only a slot that holds an item takes an object; nil on an empty slot changes nothing.
    void PutObject(int32_t index, TObject* object);
    void Move(int32_t from, int32_t to) { list_.Move(from, to); }
    void Exchange(int32_t a, int32_t b) { list_.Exchange(a, b); }
    void Clear() { list_.Clear(); }

private:
    TSparseList<TStrItem> list_;
};
