/*
 * Stores, compares, checksums and prints four-part addresses, singly and as a collection. The
 * collection's overrides go through the free functions, so a list element has the same form as a
 * single address. Writing and reading must keep the same order of parts, or stored records no
 * longer load correctly.
 */
#include "config/FtnFields.h"

#include "core/Crc.h"
#include "core/Format.h"

void WriteStoredAddr(TxStream& stream, const TStoredFidoAddr& addr) {
    stream.WriteInt(addr.Zone);
    stream.WriteInt(addr.Net);
    stream.WriteInt(addr.Node);
    stream.WriteInt(addr.Point);
}

// Separate statements fix the order of the reads, which function arguments would not.
TStoredFidoAddr ReadStoredAddr(TxStream& stream) {
    TStoredFidoAddr addr;
    addr.Zone = stream.ReadInt();
    addr.Net = stream.ReadInt();
    addr.Node = stream.ReadInt();
    addr.Point = stream.ReadInt();
    return addr;
}

// Comparing 2:5020/1 with 2:5030/1 gives -10, so callers should rely on the sign.
int CompareStoredAddr(const TStoredFidoAddr& a, const TStoredFidoAddr& b) {
    if (a.Zone != b.Zone) return a.Zone - b.Zone;
    if (a.Net != b.Net) return a.Net - b.Net;
    if (a.Node != b.Node) return a.Node - b.Node;
    return a.Point - b.Point;
}

// crc is the running value, which lets the addresses of a list be chained.
uint32_t StoredAddrCrc(const TStoredFidoAddr& addr, uint32_t crc) {
    for (int32_t part : {addr.Zone, addr.Net, addr.Node, addr.Point})
        crc = Crc32OfInt(static_cast<uint32_t>(part), crc);
    return crc;
}

// Point 0 is left out: 2:5020/100, but 2:5020/100.3.
std::string StoredAddrStr(const TStoredFidoAddr& addr) {
    if (addr.Point == 0) return Format("%d:%d/%d", addr.Zone, addr.Net, addr.Node);
    return Format("%d:%d/%d.%d", addr.Zone, addr.Net, addr.Node, addr.Point);
}

bool TStoredAddrColl::HasAddr(const TStoredFidoAddr& addr) const {
    for (int64_t i = 0; i < Count(); ++i)
        if (Addr(i) == addr) return true;
    return false;
}

std::string TStoredAddrColl::AddrsToStr() const {
    std::string s;
    for (int64_t i = 0; i < Count(); ++i) {
        if (i) s += ' ';
        s += StoredAddrStr(Addr(i));
    }
    return s;
}

// The cast here and in the two overrides below is unchecked, so the collection must hold nothing
// but TStoredAddrItem.
TItemPtr TStoredAddrColl::CopyItem(const TObject* item) const {
    return std::make_unique<TStoredAddrItem>(static_cast<const TStoredAddrItem*>(item)->Addr);
}

void TStoredAddrColl::WriteItem(TxStream& stream, const TObject* item) const {
    WriteStoredAddr(stream, static_cast<const TStoredAddrItem*>(item)->Addr);
}

TItemPtr TStoredAddrColl::ReadItem(TxStream& stream) {
    return std::make_unique<TStoredAddrItem>(ReadStoredAddr(stream));
}

uint32_t TStoredAddrColl::ItemCrc(const TObject* item, uint32_t crc) const {
    return StoredAddrCrc(static_cast<const TStoredAddrItem*>(item)->Addr, crc);
}
