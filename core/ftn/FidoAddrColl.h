#pragma once
// The sorted collection of FTN addresses, space-separated address lists and their checks.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/Messages.h"
#include "core/coll/SortedColl.h"
#include "core/coll/StringColl.h"
#include "core/ftn/FidoAddress.h"

class TFidoAddrColl : public TSortedCollOf<TFidoAddrItem, TFidoAddress> {
public:
    TFidoAddress Addr(int64_t index) const { return At(index)->Addr; }
    // Appends a copy at the end, out of sorted order.
    void AddAddr(const TFidoAddress& addr);
    // A copy in sorted place; an address already present is not added again.
    void InsertAddr(const TFidoAddress& addr);
    TFidoAddress GetAddr(int64_t index) const { return Addr(index); }
    // In any order, so item by item: a list built by InsertAddr alone finds faster by Find.
    bool HasAddr(const TFidoAddress& addr) const;

    // The addresses in collection order, one blank between them.
    std::string AddrsToStr() const;
    // True when a blank-separated token of text is an address held here or a mask that an
    // address held here matches.
    bool MatchMaskList(std::string_view text) const;

    TItemPtr CopyItem(const TObject* item) const override;
    void WriteItem(TxStream& stream, const TObject* item) const override;
    TItemPtr ReadItem(TxStream& stream) override;
    // CRC-32 of the four parts as 32-bit little-endian integers.
    uint32_t ItemCrc(const TObject* item, uint32_t crc) const override;

protected:
    const TFidoAddress& KeyOfItem(const TFidoAddrItem& item) const override { return item.Addr; }
    int CompareKeys(const TFidoAddress& a, const TFidoAddress& b) const override {
        return CompareFidoAddr(a, b);
    }
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TFidoAddrColl>(); }
};

bool AddrMatchesMaskList(const TFidoAddress& addr, std::string_view text);

// The blank-separated addresses in input order, repeats kept. A bad token: with skipBad it goes
// to restColl (when given) and is skipped, else the parse fails with message 335. No address at
// all fails with message 334. errText is written only when given.
std::unique_ptr<TFidoAddrColl> ParseAddrList(std::string_view text, std::string* errText,
                                             TStringColl* restColl, bool skipBad);
std::unique_ptr<TFidoAddrColl> ParseAddrListMsg(std::string_view text, std::string* errText);
std::unique_ptr<TFidoAddrColl> AddrListFromStr(std::string_view text);
std::unique_ptr<TFidoAddrColl> AddrListFromStrSkip(std::string_view text, bool skipBad);
std::unique_ptr<TFidoAddrColl> ParseAddrListRest(std::string_view text, TStringColl* restColl);
// Shows the message (an empty text fails too, message 334).
bool CheckAddrList(std::string_view text, HWND owner);
