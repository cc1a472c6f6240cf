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
#include <memory>
#include <string>
#include <string_view>

#include "core/base/TObject.h"

class TAdvObject;

enum class TSeekOrigin { Begin = 0, Current = 1, End = 2 };

constexpr size_t MaxVarintSize = 5;
// The bytes WriteVarint writes, placed at out (room for MaxVarintSize); returns their count. For
// writers that gather a few fields into one write.
size_t EncodeVarint(uint32_t v, uint8_t* out);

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

    int64_t GetPos() { return Seek(0, TSeekOrigin::Current); }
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
    // Fixed-size fields of stored bodies; raise on a short transfer naming the caller.
    void ReadExact(void* buf, size_t count, std::string_view what);
    void WriteExact(const void* buf, size_t count, std::string_view what);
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

private:
    int objectDepth_ = 0;
};
