#pragma once
// The FTN address fields of the configuration records, held as their stored numbers (zone, net,
// node, point, four varints each) so that every record loads and saves byte for byte. The
// address model of the base library takes their place once it is part of the tree.

#include <cstdint>
#include <memory>
#include <string>

#include "core/Collections.h"

struct TStoredFidoAddr {
    int32_t Zone = 0;
    int32_t Net = 0;
    int32_t Node = 0;
    int32_t Point = 0;
    bool operator==(const TStoredFidoAddr&) const = default;
};

void WriteStoredAddr(TxStream& stream, const TStoredFidoAddr& addr);
TStoredFidoAddr ReadStoredAddr(TxStream& stream);
// The difference of the first unequal part, zone first.
int CompareStoredAddr(const TStoredFidoAddr& a, const TStoredFidoAddr& b);
// CRC-32 over the four parts as 32-bit little-endian numbers.
uint32_t StoredAddrCrc(const TStoredFidoAddr& addr, uint32_t crc);
// "%d:%d/%d" and ".%d" for a point.
std::string StoredAddrStr(const TStoredFidoAddr& addr);

class TStoredAddrItem : public TObject {
public:
    explicit TStoredAddrItem(const TStoredFidoAddr& addr) : Addr(addr) {}
    TStoredFidoAddr Addr;
};

// An address list in its stored form (class id 40): the collection body with each address as
// four varints.
class TStoredAddrColl : public TColl {
public:
    void AddAddr(const TStoredFidoAddr& addr) { Add(std::make_unique<TStoredAddrItem>(addr)); }
    const TStoredFidoAddr& Addr(int64_t index) const { return At<TStoredAddrItem>(index)->Addr; }
    bool HasAddr(const TStoredFidoAddr& addr) const;
    // The addresses separated by one blank.
    std::string AddrsToStr() const;

    TItemPtr CopyItem(const TObject* item) const override;
    void WriteItem(TxStream& stream, const TObject* item) const override;
    TItemPtr ReadItem(TxStream& stream) override;
    uint32_t ItemCrc(const TObject* item, uint32_t crc) const override;

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TStoredAddrColl>(); }
};
