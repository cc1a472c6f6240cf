/*
 * Keeps a slot only while it has a text or an object, so both setters erase it once the two are
 * empty.
 */
#include "widgets/grid/StringSparseList.h"

std::string TStringSparseList::Get(int32_t index) const {
    const TStrItem* item = list_.Get(index);
    return item ? item->Text : std::string();
}

void TStringSparseList::Put(int32_t index, std::string_view text) {
    TStrItem* item = list_.Get(index);
    if (item) {
        item->Text = text;
        // An object keeps the slot alive with an empty text until PutObject clears it.
        if (text.empty() && !item->Object) list_.Erase(index);
    } else if (!text.empty()) {
        list_.Put(index, TStrItem{nullptr, std::string(text)});
    }
}

TObject* TStringSparseList::GetObject(int32_t index) const {
    const TStrItem* item = list_.Get(index);
    return item ? item->Object : nullptr;
}

void TStringSparseList::PutObject(int32_t index, TObject* object) {
    TStrItem* item = list_.Get(index);
    if (!item) {
        // Put must have stored a text here first.
        if (object) GlobalFail("%s", StringSparseListPutObjectError);
        return;
    }
    item->Object = object;
    if (!object && item->Text.empty()) list_.Erase(index);
}
