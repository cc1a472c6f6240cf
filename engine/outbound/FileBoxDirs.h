#pragma once
// File-box directory templates: a configured directory may hold address and flavour macros, so
// that one entry with an address mask stands for one directory per node. A template is resolved
// one path component at a time against the directories that exist.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/coll/SortedColl.h"
#include "core/ftn/FidoAddress.h"

class TFileBoxDirRecord : public TObject {
public:
    TFidoAddress Address;
    // Outbound status code 6-9.
    uint8_t Flavour = 0;
    std::string Dir;
    std::string Dir2;
    // 3 or 4: the files' after-send action, "F/Kill" or "F/Move".
    uint8_t Mode = 0;
};

// Keyed by the directory, compared case-sensitively; one record per directory.
class TFileBoxDirColl : public TSortedCollOf<TFileBoxDirRecord, std::string> {
public:
    TFileBoxDirRecord* Rec(int64_t index) const { return At(index); }

protected:
    const std::string& KeyOfItem(const TFileBoxDirRecord& item) const override { return item.Dir; }
    int CompareKeys(const std::string& a, const std::string& b) const override { return a.compare(b); }
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TFileBoxDirColl>(); }
};

struct TFileBoxDirRequest {
    std::string_view AddrMask;
    std::string_view Template;
    // 6-9, or 12 for any (the template must then name the flavour).
    int32_t Flavour = 0;
    // Copied into every record made, when given.
    const uint8_t* Mode = nullptr;
    const std::string* Dir2 = nullptr;
    // Receives the text of the first failure, when given.
    std::string* ErrorText = nullptr;
};

// Adds a record for every directory the template stands for to into. False at the first failure
// (the records made so far stay): a mask that is no address mask, a variable-length status
// macro not at the end of a name, a part or the flavour without a macro, or a directory that
// into holds already.
bool GetFileBoxDirColl(const TFileBoxDirRequest& request, TFileBoxDirColl& into);
