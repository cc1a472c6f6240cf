#pragma once
// The sparse storage of the table grid: only slots that were written take memory, a slot never
// written reads as empty, and the count is the highest slot held + 1. A grid of thousands of rows
// and columns costs what its filled cells cost.

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include "core/text/GlobalFail.h"

inline constexpr char SparseListIndexError[] = "Grid SparseList InvalidOp (SListIndexError)";

template <typename T> class TSparseList {
public:
    int32_t Count() const { return items_.empty() ? 0 : items_.rbegin()->first + 1; }

    // nullptr for a slot that holds nothing.
    const T* Get(int32_t index) const {
        CheckIndex(index);
        auto it = items_.find(index);
        return it == items_.end() ? nullptr : &it->second;
    }
    T* Get(int32_t index) { return const_cast<T*>(std::as_const(*this).Get(index)); }

    // The slot, made on first use.
    T& Slot(int32_t index) {
        CheckIndex(index);
        return items_[index];
    }
    void Put(int32_t index, T value) { Slot(index) = std::move(value); }
    // Empties the slot; the count falls to the last slot still held.
    void Erase(int32_t index) {
        CheckIndex(index);
        items_.erase(index);
    }

    // The slots from index on move one up; the slot at index then holds value, or nothing.
    void Insert(int32_t index, std::optional<T> value) {
        if (index < 0 || index > Count()) Fail();
        Shift(index, +1);
        if (value) items_.emplace(index, std::move(*value));
    }
    // The slot goes, the slots above it move one down.
    void Delete(int32_t index) {
        if (index < 0 || index >= Count()) Fail();
        items_.erase(index);
        Shift(index + 1, -1);
    }
    void Exchange(int32_t a, int32_t b) {
        if (a < 0 || a >= Count() || b < 0 || b >= Count()) Fail();
        std::optional<T> first = Take(a);
        std::optional<T> second = Take(b);
        if (first) items_.emplace(b, std::move(*first));
        if (second) items_.emplace(a, std::move(*second));
    }
    // Slots past the count are empty ones, so a move may reach beyond it; the owner of the list
    // bounds the indexes by its own extent.
    void Move(int32_t from, int32_t to) {
        CheckIndex(from);
        CheckIndex(to);
        if (from == to) return;
        std::optional<T> moving = Take(from);
        Shift(from + 1, -1);
        Shift(to, +1);
        if (moving) items_.emplace(to, std::move(*moving));
    }
    void Clear() { items_.clear(); }

    // Calls fn for every slot held, lowest first, until it gives a non-zero result, which is
    // returned (0 when every call gave 0).
    int ForAll(const std::function<int(int32_t, T&)>& fn) {
        for (auto& [index, item] : items_)
            if (int result = fn(index, item)) return result;
        return 0;
    }

private:
    [[noreturn]] static void Fail() { GlobalFail("%s", SparseListIndexError); }
    static void CheckIndex(int32_t index) {
        if (index < 0) Fail();
    }
    std::optional<T> Take(int32_t index) {
        auto node = items_.extract(index);
        if (node.empty()) return std::nullopt;
        return std::move(node.mapped());
    }
    // Moves every slot from index on by step (+1 or -1), keeping their order.
    void Shift(int32_t index, int step) {
        auto first = items_.lower_bound(index);
        std::map<int32_t, T> moved;
        for (auto it = first; it != items_.end();) {
            auto node = items_.extract(it++);
            node.key() += step;
            moved.insert(std::move(node));
        }
        items_.merge(moved);
    }

    std::map<int32_t, T> items_;
};
