/*
 * Builds the typed and positional stream routines on the virtual Read, Write and Seek. The
 * stored-format routines all end in ReadExact or WriteExact, which raise on a short transfer,
 * while CopyFrom, WriteLine and WriteA leave the check to their caller. Varints and strings are
 * encoded straight into the lent put area when PlaceRoom grants the space, and go through a small
 * stack buffer otherwise.
 */
#include "core/io/Streams.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/text/GlobalFail.h"

namespace {

constexpr size_t CopyChunk = 61440;
constexpr unsigned MaxA = 4;
// Strings are read in pieces, so a garbled length costs no more memory than the stream holds.
constexpr size_t StrChunk = 65536;
// With the five bytes of the longest varint this makes WriteStr's stack buffer 64 bytes.
constexpr size_t ShortStr = 59;

} // namespace

// Measures by seeking to the end and back. If the way back fails the result is -1, because the
// position is then no longer the caller's.
int64_t TxStream::GetSize() {
    int64_t pos = GetPos();
    if (pos < 0) return -1;
    int64_t end = Seek(0, TSeekOrigin::End);
    if (SetPos(pos) != pos) return -1;
    return end;
}

int64_t TxStream::BytesLeft() {
    int64_t pos = GetPos();
    int64_t size = GetSize();
    if (pos < 0 || size < 0) return -1;
    return std::max<int64_t>(size - pos, 0);
}

uint64_t TxStream::CopyFrom(TxStream& src, uint64_t count) {
    // A computed count of 0 therefore copies everything; callers with nothing to copy must not
    // call.
    if (count == 0) {
        if (src.SetPos(0) != 0) return 0;
        int64_t size = src.GetSize();
        if (size <= 0) return 0;
        count = static_cast<uint64_t>(size);
    }
    std::vector<char> buf(static_cast<size_t>(std::min<uint64_t>(count, CopyChunk)));
    uint64_t done = 0;
    while (done < count) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(count - done, buf.size()));
        size_t got = src.Read(buf.data(), want);
        size_t put = Write(buf.data(), got);
        done += put;
        // Bytes of a short read are still written before the loop stops. After a short write src
        // stands past the last byte copied.
        if (got != want || put != got) break;
    }
    return done;
}

void TxStream::ReadExact(void* buf, size_t count, std::string_view what) {
    if (Read(buf, count) != count) GlobalFail("%s: unexpected end of stream", what);
}

// WriteExact comes here when the bytes do not fit the put area, which includes every non-empty
// write while none is lent.
void TxStream::WriteExactSlow(const void* buf, size_t count, std::string_view what) {
    if (Write(buf, count) != count) GlobalFail("%s: short write", what);
}

void TxStream::WriteUInt32LE(uint32_t v, std::string_view what) {
    // The low byte goes first whatever the machine's byte order: 0x12345678 is stored as 78 56 34
    // 12.
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    WriteExact(bytes, sizeof bytes, what);
}

uint32_t TxStream::ReadUInt32LE(std::string_view what) {
    uint8_t b[4];
    ReadExact(b, sizeof b, what);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void TxStream::WriteVarint(uint32_t v) {
    // Asks for the full five bytes because the number is encoded in place before its length is
    // known.
    if (uint8_t* at = PlaceRoom(MaxVarintSize)) {
        Placed(EncodeVarint(v, at));
        return;
    }
    uint8_t bytes[MaxVarintSize];
    WriteExact(bytes, EncodeVarint(v, bytes), "TxStream.WriteVarint");
}

uint32_t TxStream::ReadVarint() {
    uint32_t result = 0;
    for (int i = 0; i < 5; ++i) {
        uint8_t b;
        ReadExact(&b, 1, "TxStream.ReadVarint");
        // Only four bits are left for the fifth byte's group; more means a garbled stream.
        if (i == 4 && (result >> 25) != 0) GlobalFail("TxStream.ReadVarint: number out of range");
        // The highest group comes first: 300 is stored as 82 2C, and reads as 2, then 2 * 128 +
        // 44.
        result = (result << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) break;
    }
    return result;
}

void TxStream::WriteByte(uint8_t b) {
    WriteExact(&b, 1, "TxStream.WriteByte");
}

uint8_t TxStream::ReadByte() {
    uint8_t b;
    ReadExact(&b, 1, "TxStream.ReadByte");
    return b;
}

void TxStream::WriteStr(std::string_view s) {
    if (s.size() > 0xFFFFFFFFu) GlobalFail("TxStream.WriteStr: string of %d bytes", s.size());
    // A short string goes in one write with its length: a configuration holds many thousands.
    if (uint8_t* at = PlaceRoom(MaxVarintSize + s.size())) {
        const size_t n = EncodeVarint(static_cast<uint32_t>(s.size()), at);
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!s.empty()) std::memcpy(at + n, s.data(), s.size());
        Placed(n + s.size());
        return;
    }
    uint8_t bytes[MaxVarintSize + ShortStr];
    const size_t n = EncodeVarint(static_cast<uint32_t>(s.size()), bytes);
    if (s.size() <= ShortStr) {
        if (!s.empty()) std::memcpy(bytes + n, s.data(), s.size());
        WriteExact(bytes, n + s.size(), "TxStream.WriteStr");
        return;
    }
    WriteExact(bytes, n, "TxStream.WriteStr");
    WriteExact(s.data(), s.size(), "TxStream.WriteStr");
}

std::string TxStream::ReadStr() {
    size_t len = ReadVarint();
    std::string s;
    while (s.size() < len) {
        // A length of 70000 is read as 65536 and then 4464 bytes.
        size_t piece = std::min(len - s.size(), StrChunk);
        size_t at = s.size();
        s.resize(at + piece);
        ReadExact(s.data() + at, piece, "TxStream.ReadStr");
    }
    return s;
}

bool TxStream::OverwriteLength(int64_t pos, const uint8_t (&bytes)[4]) {
    // All four bytes must lie before the position: with 10 bytes written, pos may be at most 6.
    if (putAt_ && pos >= 0 && pos <= putAt_ - putBase_ - 4) {
        std::memcpy(putBase_ + pos, bytes, sizeof bytes);
        return true;
    }
    return OverwriteAt(pos, bytes, sizeof bytes);
}

bool TxStream::OverwriteAt(int64_t pos, const void* buf, size_t count) {
    const int64_t back = GetPos();
    if (back < 0 || SetPos(pos) != pos) return false;
    const bool written = Write(buf, count) == count;
    // The seek back stands first so that it is also done after a short write.
    return SetPos(back) == back && written;
}

bool TxStream::WriteLine(std::string_view s) {
    std::string line;
    line.reserve(s.size() + 2);
    line.append(s).append("\r\n");
    return Write(line.data(), line.size()) == line.size();
}

bool TxStream::WriteA(const void* buf, size_t count, unsigned a) {
    if (a > MaxA) GlobalFail("TxStream.WriteA  A(%d) > MaxA(%d)", a, MaxA);
    if (a > 1) {
        int64_t pos = GetPos();
        if (pos < 0) return false;
        static constexpr uint8_t zeros[MaxA] = {};
        // The outer remainder turns a full step into none: with a = 4, position 6 needs 2 zeros
        // and position 8 needs 0.
        size_t pad = static_cast<size_t>((a - static_cast<uint64_t>(pos) % a) % a);
        if (Write(zeros, pad) != pad) return false;
    }
    return Write(buf, count) == count;
}
