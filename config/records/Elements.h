#pragma once
// Configuration elements: records with a 32-bit id, unique in their collection, by which other
// elements refer to them (never by index). Id 0 in a reference means the collection's current
// element; -1 marks an element that has no id yet.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/coll/xColl.h"
#include "core/io/xIo.h"

constexpr int32_t CurrentElementId = 0;
constexpr int32_t NoElementId = -1;

class TElement : public TAdvCpObject {
public:
    int32_t Id = NoElementId;

    // Body: the id as varint.
    void Load(TxStream& stream) override { Id = stream.ReadInt(); }
    void Store(TxStream& stream) const override { stream.WriteInt(Id); }
    // The text shown for the element.
    virtual std::string Name() const = 0;
    // The fields of a new element.
    virtual void SetDefault() = 0;
};

class TNamed : public TElement {
public:
    std::string FName;

    // Body: the element's, then the name.
    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::string Name() const override { return FName; }
};

// An element that lives only in memory.
class TElementOnly : public TElement {
public:
    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override;
    void SetDefault() override;
    std::string Name() const override;
};

// What a list or combo box shows: the texts and the selected index (-1 none).
struct TChoiceList {
    std::vector<std::string> Items;
    int64_t ItemIndex = -1;
};

class TElementColl : public TColl {
public:
    int32_t CurrentId = NoElementId;

    // Body: the collection's, then the current id as varint.
    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    // Only elements can stand in an element collection.
    TItemPtr ReadItem(TxStream& stream) override;

    TElement* Element(int64_t index) const { return At<TElement>(index); }
    // Gives every element without an id a new one; when the current id names no element the
    // first one becomes current (an empty collection raises the index error).
    void FixIds();
    void SetCurrentIndex(int64_t index) { CurrentId = Element(index)->Id; }
    // -1 when the current id names no element.
    int64_t CurrentIndex() const;
    // Id 0 is the current id; an id that names no element gives the current element's index;
    // -1 when neither exists.
    int64_t IndexOfId(int32_t id) const;
    // The element at IndexOfId, nil for -1.
    TElement* GetById(int32_t id) const;
    void CopyTo(TElementColl& target) const;
    int32_t NewId() const;

    // Item 0 is text textId formatted with the current element's name, then every element's name;
    // the element with selectedId is selected, else item 0.
    void FillCombo(TChoiceList& combo, int32_t textId, int32_t selectedId) const;
    // 0 for item 0, else the id of the element shown.
    int32_t ComboSelectedId(const TChoiceList& combo) const;

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TElementColl>(); }
    void CopySettingsTo(TColl& target) const override;
};

// A new id held by no element of the collections; never 0 or -1, which have their own meanings.
int32_t NewElementId(std::span<const TElementColl* const> colls);
// Index of the element with exactly this id, -1 when absent.
int64_t FindElementId(int32_t id, const TElementColl& coll);

// Drops from ids every id that the source does not hold, then moves each element of the source in
// order to linked when its id is in ids, else to available.
void SplitLinkedElements(std::unique_ptr<TElementColl> source, TElementColl& linked, TElementColl& available,
                         std::vector<int32_t>& ids);

// The elements' names, the selection kept but limited to the last item.
void ElementsToListBox(TChoiceList& list, const TElementColl& coll);

// The working set of the dial-up configuration dialog: lines, stations, ports, modems and
// restriction schemes, then the removed ones of each kind in the same order.
class TMainCfgColl : public TColl {
public:
    static constexpr int ListCount = 10;

    TElementColl* List(int i) const { return At<TElementColl>(i); }

protected:
    std::unique_ptr<TColl> CloneEmpty() const override;
};
