/*
 * Implements element ids, the current element and the lookups by which elements refer to one
 * another. IndexOfId resolves a reference and turns 0 or an unknown id into the current element.
 * FixIds sets up what the lookups and combo boxes rely on: elements that have ids and a CurrentId
 * that names one of them. New ids come from NewElementId; FindElementId is a linear scan that
 * returns the first match.
 */
#include "config/records/Elements.h"

#include <algorithm>
#include <chrono>

#include "core/base/xBase.h"
#include "core/text/xText.h"

void TNamed::Load(TxStream& stream) {
    TElement::Load(stream);
    FName = stream.ReadStr();
}

void TNamed::Store(TxStream& stream) const {
    TElement::Store(stream);
    stream.WriteStr(FName);
}

// Streaming, copying, defaults and naming all end in GlobalFail, which must not return: the
// functions with a result have no return statement.
void TElementOnly::Load(TxStream&) {
    GlobalFail("TElementOnly.Load");
}
void TElementOnly::Store(TxStream&) const {
    GlobalFail("TElementOnly.Store");
}
std::unique_ptr<TAdvCpObject> TElementOnly::Copy() const {
    GlobalFail("TElementOnly.Copy");
}
void TElementOnly::SetDefault() {
    GlobalFail("TElementOnly.SetDefault");
}
std::string TElementOnly::Name() const {
    GlobalFail("TElementOnly.Name");
}

void TElementColl::Load(TxStream& stream) {
    TColl::Load(stream);
    CurrentId = stream.ReadInt();
}

void TElementColl::Store(TxStream& stream) const {
    TColl::Store(stream);
    stream.WriteInt(CurrentId);
}

TItemPtr TElementColl::ReadItem(TxStream& stream) {
    TItemPtr item = TColl::ReadItem(stream);
    if (item && !dynamic_cast<TElement*>(item.get()))
        GlobalFail("%s.Load: %s is no element", ClassNameOf(*this), ClassNameOf(*item));
    return item;
}

void TElementColl::CopySettingsTo(TColl& target) const {
    TColl::CopySettingsTo(target);
    static_cast<TElementColl&>(target).CurrentId = CurrentId;
}

void TElementColl::FixIds() {
    // Ids come first, so that the element made current below already has one. Each new id is
    // stored before the next is drawn, which keeps two elements numbered in the same millisecond
    // apart.
    for (int64_t i = 0; i < Count(); ++i)
        if (Element(i)->Id == NoElementId) Element(i)->Id = NewId();
    if (CurrentId == NoElementId || FindElementId(CurrentId, *this) < 0) SetCurrentIndex(0);
}

int64_t TElementColl::CurrentIndex() const {
    return FindElementId(CurrentId, *this);
}

int64_t TElementColl::IndexOfId(int32_t id) const {
    // With ids 7 and 9, and 9 current, id 7 gives index 0, while 0 and the unknown 5 both give
    // index 1.
    if (id != CurrentElementId) {
        int64_t index = FindElementId(id, *this);
        if (index >= 0) return index;
    }
    return CurrentIndex();
}

TElement* TElementColl::GetById(int32_t id) const {
    int64_t index = IndexOfId(id);
    return index < 0 ? nullptr : Element(index);
}

void TElementColl::CopyTo(TElementColl& target) const {
    TColl::CopyTo(target);
    target.CurrentId = CurrentId;
}

int32_t TElementColl::NewId() const {
    const TElementColl* self[] = {this};
    return NewElementId(self);
}

void TElementColl::FillCombo(TChoiceList& combo, int32_t textId, int32_t selectedId) const {
    combo.Items.clear();
    // Needs a current element; FixIds provides one.
    combo.Items.push_back(FormatLng(textId, Element(CurrentIndex())->Name()));
    combo.ItemIndex = 0;
    for (int64_t i = 0; i < Count(); ++i) {
        combo.Items.push_back(Element(i)->Name());
        if (Element(i)->Id == selectedId) combo.ItemIndex = i + 1;
    }
}

int32_t TElementColl::ComboSelectedId(const TChoiceList& combo) const {
    // Both 0 and -1, nothing selected, mean the current element; other indexes are one above the
    // element's, as FillCombo placed them.
    if (combo.ItemIndex <= 0) return CurrentElementId;
    return Element(combo.ItemIndex - 1)->Id;
}

namespace {

bool IdTaken(int32_t id, std::span<const TElementColl* const> colls) {
    return std::any_of(colls.begin(), colls.end(),
                       [id](const TElementColl* c) { return c && FindElementId(id, *c) >= 0; });
}

uint32_t MillisecondTicks() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

} // namespace

int32_t NewElementId(std::span<const TElementColl* const> colls) {
    // Drawn from the millisecond ticks; a value that is taken (or reserved) is stepped past
    // rather than waited out.
    int32_t id = static_cast<int32_t>(MillisecondTicks());
    // The step is done unsigned because signed overflow is undefined. Ticks of 0xFFFFFFFF read as
    // -1, step to 0 and then to 1, the first value allowed.
    while (id == CurrentElementId || id == NoElementId || IdTaken(id, colls))
        id = static_cast<int32_t>(static_cast<uint32_t>(id) + 1);
    return id;
}

int64_t FindElementId(int32_t id, const TElementColl& coll) {
    for (int64_t i = 0; i < coll.Count(); ++i)
        if (coll.Element(i)->Id == id) return i;
    return -1;
}

void SplitLinkedElements(std::unique_ptr<TElementColl> source, TElementColl& linked, TElementColl& available,
                         std::vector<int32_t>& ids) {
    // This must precede DeleteAll, which takes the elements out of the source. With ids 3 and 8
    // and elements 3 and 4, ids shrinks to 3, element 3 goes to linked and 4 to available.
    std::erase_if(ids, [&](int32_t id) { return FindElementId(id, *source) < 0; });
    for (TItemPtr& item : source->DeleteAll()) {
        int32_t id = static_cast<TElement*>(item.get())->Id;
        if (std::find(ids.begin(), ids.end(), id) != ids.end())
            linked.Add(std::move(item));
        else
            available.Add(std::move(item));
    }
}

void ElementsToListBox(TChoiceList& list, const TElementColl& coll) {
    int64_t selected = list.ItemIndex;
    list.Items.clear();
    for (int64_t i = 0; i < coll.Count(); ++i) list.Items.push_back(coll.Element(i)->Name());
    // Selection 5 over three names becomes 2; an empty list gives -1.
    list.ItemIndex = std::min<int64_t>(selected, static_cast<int64_t>(list.Items.size()) - 1);
}

std::unique_ptr<TColl> TMainCfgColl::CloneEmpty() const {
    return std::make_unique<TMainCfgColl>();
}
