#pragma once
// The program's stream interface: read, write and seek over files and memory, with the varint,
// string and stored-object routines built on them.
//
// The plain Read and Write report short transfers only through their results. The typed
// routines (varints, bytes, strings, objects) belong to the stored formats: a short read or a
// short write there raises EGlobalFailure, so a cut or failing file never loads as garbage and
// never saves silently incomplete.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/TObject.h"

class TAdvObject;

enum class TSeekOrigin { Begin = 0, Current = 1, End = 2 };

constexpr size_t MaxVarintSize = 5;
// The bytes WriteVarint writes, placed at out (room for MaxVarintSize); returns their count. For
// writers that gather a few fields into one write.
inline size_t EncodeVarint(uint32_t v, uint8_t* out) {
    if (v < 0x80) {
        out[0] = static_cast<uint8_t>(v);
        return 1;
    }
    size_t n = 0;
    int extra = 0;
    for (uint32_t rest = v >> 7; rest != 0; rest >>= 7) ++extra;
    for (int i = extra; i >= 1; --i) out[n++] = static_cast<uint8_t>(((v >> (7 * i)) & 0x7F) | 0x80);
    out[n++] = static_cast<uint8_t>(v & 0x7F);
    return n;
}

class TxStream : public TObject {
public:
    // Set by the Load of the configuration's start and end records; the stream itself never sets them.
    bool StartSeen = false;
    bool EndOfList = false;
    // Set by a Load that wants its object dropped (see ReadObject).
    bool DiscardLoaded = false;

    // Bytes transferred; fewer than asked at the end or on failure.
    virtual size_t Read(void* buf, size_t count) = 0;
    virtual size_t Write(const void* buf, size_t count) = 0;
    // The new position, -1 on failure.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t GetPos() { return putAt_ ? putAt_ - putBase_ : Seek(0, TSeekOrigin::Current); }
    int64_t SetPos(int64_t pos) { return Seek(pos, TSeekOrigin::Begin); }
    // -1 when the stream cannot seek.
    int64_t GetSize();
    // Bytes between the position and the end, -1 when unknown.
    int64_t BytesLeft();

    // Copies count bytes from src's position, or with count 0 all of src from its start. Stops at
    // the first short read or write; returns the bytes copied.
    uint64_t CopyFrom(TxStream& src, uint64_t count);

    void WriteVarint(uint32_t v);
    uint32_t ReadVarint();
    // The varint of the 32-bit pattern: a negative value takes five bytes.
    void WriteInt(int32_t i) { WriteVarint(static_cast<uint32_t>(i)); }
    int32_t ReadInt() { return static_cast<int32_t>(ReadVarint()); }
    void WriteByte(uint8_t b);
    uint8_t ReadByte();
    void WriteBool(bool b) { WriteByte(b ? 1 : 0); }
    bool ReadBool() { return ReadByte() != 0; }
    // A varint length, then the characters.
    void WriteStr(std::string_view s);
    std::string ReadStr();
    // Room for n bytes straight at the position when the stream lends a put area that holds them,
    // else nil; Placed then moves the position past the bytes placed there (at most n).
    uint8_t* PlaceRoom(size_t n) { return n <= static_cast<size_t>(putEnd_ - putAt_) ? putAt_ : nullptr; }
    void Placed(size_t count) { putAt_ += count; }
    // Fixed-size fields of stored bodies; raise on a short transfer naming the caller.
    void ReadExact(void* buf, size_t count, std::string_view what);
    void WriteExact(const void* buf, size_t count, std::string_view what) {
        if (count <= static_cast<size_t>(putEnd_ - putAt_)) {
            if (count != 0) {
                std::memcpy(putAt_, buf, count);
                putAt_ += count;
            }
            return;
        }
        WriteExactSlow(buf, count, what);
    }
    void WriteUInt32LE(uint32_t v, std::string_view what);
    uint32_t ReadUInt32LE(std::string_view what);

    // s and CR LF; true when every byte was written.
    [[nodiscard]] bool WriteLine(std::string_view s);
    // Zero bytes up to the next multiple of a (at most 4), then the buffer; true when all was written.
    [[nodiscard]] bool WriteA(const void* buf, size_t count, unsigned a);
    [[nodiscard]] bool WriteA4(const void* buf, size_t count) { return WriteA(buf, count, 4); }

    // The stored-object record: class id, check, body length, body (core/StoredObject.cpp).
    void WriteObject(const TAdvObject& obj);
    // A new object, or nil for a bad check, an unknown class id (the record is skipped) or a
    // Load that set DiscardLoaded. Records nested deeper than MaxObjectDepth raise: each level
    // takes stack, and a file of nothing but nested headers would exhaust it.
    std::unique_ptr<TAdvObject> ReadObject();
    static constexpr int MaxObjectDepth = 64;

protected:
    // Writes count bytes at pos over what is there and comes back to the position; false when a
    // seek or the write failed. WriteObject places each body length with it.
    virtual bool OverwriteAt(int64_t pos, const void* buf, size_t count);

    // A stream over a block of its own may lend the room past its end, as std::streambuf lends its
    // put area: the typed writes that fit are copied there without a call through the stream, and
    // a save writes hundreds of thousands of small fields. While lent, the stream's bytes from 0
    // lie at base, its position and its end are at at, and the room ends at end; the stream takes
    // the area back (TakePutArea) before it does anything else.
    void LendPutArea(uint8_t* base, uint8_t* at, uint8_t* end) {
        putBase_ = base;
        putAt_ = at;
        putEnd_ = end;
    }
    // The position the writes into the area left, -1 when none was lent.
    int64_t TakePutArea() {
        if (!putAt_) return -1;
        const int64_t pos = putAt_ - putBase_;
        putBase_ = putAt_ = putEnd_ = nullptr;
        return pos;
    }
    bool PutAreaLent() const { return putAt_ != nullptr; }
    int64_t PutAreaPos() const { return putAt_ - putBase_; }

private:
    void WriteExactSlow(const void* buf, size_t count, std::string_view what);
    // Places the body length of a record without a call when the area holds it.
    bool OverwriteLength(int64_t pos, const uint8_t (&bytes)[4]);

    int objectDepth_ = 0;
    uint8_t* putBase_ = nullptr;
    uint8_t* putAt_ = nullptr;
    uint8_t* putEnd_ = nullptr;
};
