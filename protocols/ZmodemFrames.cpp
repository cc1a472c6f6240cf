/*
 * Encodes and decodes ZModem headers and data subpackets, byte by byte. On the way out the Append
 * functions add to a caller's buffer and run the CRC over the plain bytes, while the escaper
 * remembers the last wire byte from one call to the next. On the way in every byte passes Raw,
 * which counts cancels; Decode then removes the escapes of binary headers and subpackets. A good
 * header sets the CRC width and clears the subpacket state, so ReadHeader has to succeed before
 * ReadData is called for the data behind it.
 */
#include "protocols/ZmodemFrames.h"

#include "core/io/Crc.h"

namespace zm {
namespace {

constexpr char HexDigits[] = "0123456789abcdef";
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;

void PutHex(std::vector<uint8_t>& out, uint8_t b) {
    out.push_back(static_cast<uint8_t>(HexDigits[b >> 4]));
    out.push_back(static_cast<uint8_t>(HexDigits[b & 0x0F]));
}

// Only lower-case digits count; an upper-case A gives -1 and makes the header bad.
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

uint16_t Crc16Of(const uint8_t* p, size_t n, uint16_t crc = 0) {
    for (size_t i = 0; i < n; ++i) crc = UpdateCrc16(p[i], crc);
    return crc;
}

// Returns the bare register; PutCrc inverts it just before sending, so further bytes such as the
// frame end can still be added.
uint32_t Crc32Of(const uint8_t* p, size_t n, uint32_t crc = 0xFFFFFFFF) {
    for (size_t i = 0; i < n; ++i) crc = UpdateCrc32(p[i], crc);
    return crc;
}

// The CRC-16 as the sender puts it: the register run over two zero bytes.
uint16_t FinishCrc16(uint16_t crc) {
    return UpdateCrc16(0, UpdateCrc16(0, crc));
}

// CRC-32 goes out low byte first and CRC-16 high byte first, the order in which the reader's
// running CRC ends at its fixed residue. CRC bytes are escaped like data, so each may take two
// bytes on the wire.
void PutCrc(std::vector<uint8_t>& out, uint32_t crc, bool crc32, TEscaper& escaper) {
    if (crc32) {
        uint32_t sent = ~crc;
        for (int i = 0; i < 4; ++i) escaper.Put(static_cast<uint8_t>(sent >> (8 * i)), out);
    } else {
        auto sent = FinishCrc16(static_cast<uint16_t>(crc));
        escaper.Put(static_cast<uint8_t>(sent >> 8), out);
        escaper.Put(static_cast<uint8_t>(sent), out);
    }
}

} // namespace

THeader THeader::WithPosition(TFrame type, uint32_t position) {
    THeader h;
    h.Type = type;
    // 0x12345678 is stored as 78 56 34 12.
    for (size_t i = 0; i < 4; ++i) h.Data[i] = static_cast<uint8_t>(position >> (8 * i));
    return h;
}

THeader THeader::WithFlags(TFrame type, uint8_t zf0, uint8_t zf1) {
    THeader h;
    h.Type = type;
    // Flags count from the other end: ZF0 shares its byte with the top eight bits of a position.
    h.Data[3] = zf0;
    h.Data[2] = zf1;
    return h;
}

uint32_t THeader::Position() const {
    return static_cast<uint32_t>(Data[0]) | static_cast<uint32_t>(Data[1]) << 8 |
           static_cast<uint32_t>(Data[2]) << 16 | static_cast<uint32_t>(Data[3]) << 24;
}

bool TEscaper::NeedsEscape(uint8_t b) const {
    if (b == ZDLE) return true;
    if (Direct) return false;
    switch (b) {
    case 0x10:
    case XON:
    case XOFF:
    case 0x90:
    case XON | 0x80:
    case XOFF | 0x80:
        return true;
    case CR:
    case CR | 0x80:
        if ((LastSent & 0x7F) == '@') return true;
        break;
    default:
        break;
    }
    // Both control ranges have bits 5 and 6 clear: 0x0A and 0x8A match, 0x41 does not.
    return EscapeControls && (b & 0x60) == 0;
}

void TEscaper::Put(uint8_t b, std::vector<uint8_t>& out) {
    if (NeedsEscape(b)) {
        out.push_back(ZDLE);
        b ^= 0x40;
    }
    out.push_back(b);
    // The escaped form is kept: with control escaping on, a zero goes out as ZDLE and 0x40, which
    // leaves "@" here, so a CR right after it is escaped too.
    LastSent = b;
}

void AppendHexHeader(std::vector<uint8_t>& out, const THeader& header, bool direct) {
    uint8_t bytes[5] = {static_cast<uint8_t>(header.Type), header.Data[0], header.Data[1], header.Data[2],
                        header.Data[3]};
    out.insert(out.end(), {ZPAD, ZPAD, ZDLE, ZHEX});
    for (uint8_t b : bytes) PutHex(out, b);
    uint16_t crc = FinishCrc16(Crc16Of(bytes, sizeof bytes));
    PutHex(out, static_cast<uint8_t>(crc >> 8));
    PutHex(out, static_cast<uint8_t>(crc));
    out.push_back(CR);
    out.push_back(LF | 0x80);
    if (!direct && header.Type != TFrame::ZACK && header.Type != TFrame::ZFIN) out.push_back(XON);
}

void AppendBinaryHeader(std::vector<uint8_t>& out, const THeader& header, bool crc32, TEscaper& escaper) {
    uint8_t bytes[5] = {static_cast<uint8_t>(header.Type), header.Data[0], header.Data[1], header.Data[2],
                        header.Data[3]};
    out.insert(out.end(), {ZPAD, ZDLE, crc32 ? ZBIN32 : ZBIN});
    // The prefix bypassed Put, so the last wire byte is set by hand.
    escaper.LastSent = crc32 ? ZBIN32 : ZBIN;
    for (uint8_t b : bytes) escaper.Put(b, out);
    PutCrc(out, crc32 ? Crc32Of(bytes, sizeof bytes) : Crc16Of(bytes, sizeof bytes), crc32, escaper);
}

void AppendSubpacket(std::vector<uint8_t>& out, const uint8_t* data, size_t length, TFrameEnd end, bool crc32,
                     TEscaper& escaper) {
    for (size_t i = 0; i < length; ++i) escaper.Put(data[i], out);
    auto code = static_cast<uint8_t>(end);
    out.push_back(ZDLE);
    out.push_back(code);
    escaper.LastSent = code;
    if (crc32) {
        // The frame end is part of the CRC, but the ZDLE before it is not.
        PutCrc(out, UpdateCrc32(code, Crc32Of(data, length)), true, escaper);
    } else {
        PutCrc(out, UpdateCrc16(code, Crc16Of(data, length)), false, escaper);
    }
    if (end == TFrameEnd::CrcW && !escaper.Direct) {
        out.push_back(XON);
        escaper.LastSent = XON;
    }
}

TReader::TReader(bool direct, uint32_t maxBlock) : direct_(direct), maxBlock_(maxBlock) {
    data_.reserve(maxBlock);
}

// The count of CANs and a pending cancel survive this, as does the subpacket collected so far.
void TReader::ResetScanner() {
    scan_ = TScan::Wait;
    hexTail_ = THexTail::None;
    count_ = 0;
    hexPending_ = false;
    hexBad_ = false;
    zdlePending_ = false;
}

void TReader::ResetData() {
    data_.clear();
    collectingCrc_ = false;
    crcBytes_ = 0;
    end_ = TFrameEnd::None;
    zdlePending_ = false;
    // The start value depends on crc32_, so a header must set that flag before calling here.
    crc_ = crc32_ ? 0xFFFFFFFF : 0;
}

bool TReader::Raw(TByteSource& source, uint8_t& b) {
    if (!source.Next(b)) return false;
    // CAN and ZDLE are the same byte, so escapes are counted too. Escaped data cannot build a run,
    // because a ZDLE in it goes out as ZDLE and 0x58, and the second byte sets the count back to
    // 0. The count lasts between calls, so a run may arrive in pieces.
    if (b == CAN) {
        if (++canRun_ >= CancelRun) {
            canRun_ = 0;
            cancelled_ = true;
        }
    } else {
        canRun_ = 0;
    }
    return true;
}

int TReader::Decode(TByteSource& source) {
    uint8_t c;
    for (;;) {
        if (!Raw(source, c)) return NeedMore;
        // The flag stays set here; ReadHeader and ReadData clear it when they report the cancel.
        if (cancelled_) return CancelSeen;
        if (hexTail_ == THexTail::Lf) {
            hexTail_ = THexTail::MaybeXon;
            continue;
        }
        // A byte other than XON already belongs to the subpacket and goes on to be decoded below.
        if (hexTail_ == THexTail::MaybeXon) {
            hexTail_ = THexTail::None;
            if (c == XON) continue;
        }
        if (hexTail_ == THexTail::MaybeCr) {
            hexTail_ = THexTail::None;
            if ((c & 0x7F) == CR) {
                hexTail_ = THexTail::Lf;
                continue;
            }
        }
        // Flow-control bytes are dropped before the escape is looked at, so an XOFF between ZDLE
        // and its partner does not break the pair.
        if (FlowControl(c)) continue;
        if (!zdlePending_) {
            if (c == ZDLE) {
                zdlePending_ = true;
                continue;
            }
            return c;
        }
        zdlePending_ = false;
        switch (c) {
        case static_cast<uint8_t>(TFrameEnd::CrcE):
        case static_cast<uint8_t>(TFrameEnd::CrcG):
        case static_cast<uint8_t>(TFrameEnd::CrcQ):
        case static_cast<uint8_t>(TFrameEnd::CrcW):
            return FrameEndBit | c;
        case ZRUB0:
            return 0x7F;
        case ZRUB1:
            return 0xFF;
        default:
            // Reverses Put: 0x51 becomes 0x11 and 0x58 becomes 0x18.
            return c ^ 0x40;
        }
    }
}

TRead TReader::FinishHeader(bool good) {
    scan_ = TScan::Wait;
    count_ = 0;
    if (!good) return TRead::HeaderCrcError;
    header_.Type = static_cast<TFrame>(raw_[0]);
    for (size_t i = 0; i < 4; ++i) header_.Data[i] = raw_[i + 1];
    return TRead::Header;
}

TRead TReader::ReadHeader(TByteSource& source) {
    for (;;) {
        if (cancelled_) {
            cancelled_ = false;
            ResetScanner();
            return TRead::Cancelled;
        }
        switch (scan_) {
        case TScan::Wait:
        case TScan::AfterPad:
        case TScan::AfterZdle: {
            uint8_t c;
            if (!Raw(source, c)) return TRead::More;
            if (cancelled_) continue;
            // Bit 7 is ignored in the prefix and in hex digits, so a sender that sets parity there
            // is still understood.
            c &= 0x7F;
            if (!direct_ && (c == XON || c == XOFF)) continue;
            if (scan_ == TScan::Wait) {
                if (c == ZPAD) scan_ = TScan::AfterPad;
            } else if (scan_ == TScan::AfterPad) {
                // Extra pads are allowed, so one rule covers the single pad of a binary header and
                // the two of a hex one.
                if (c == ZDLE)
                    scan_ = TScan::AfterZdle;
                else if (c != ZPAD)
                    scan_ = TScan::Wait;
            } else {
                count_ = 0;
                zdlePending_ = false;
                hexPending_ = false;
                hexBad_ = false;
                if (c == ZBIN)
                    scan_ = TScan::Binary16;
                else if (c == ZBIN32)
                    scan_ = TScan::Binary32;
                else if (c == ZHEX)
                    scan_ = TScan::Hex;
                else
                    scan_ = TScan::Wait;
            }
            break;
        }
        case TScan::Hex: {
            uint8_t c;
            if (!Raw(source, c)) return TRead::More;
            if (cancelled_) continue;
            c &= 0x7F;
            if (!direct_ && (c == XON || c == XOFF)) continue;
            int v = HexValue(c);
            // A bad digit counts as 0 for now: all 14 digits are consumed before the header is
            // rejected.
            if (v < 0) hexBad_ = true;
            if (!hexPending_) {
                hexHigh_ = static_cast<uint8_t>(v < 0 ? 0 : v);
                hexPending_ = true;
                break;
            }
            hexPending_ = false;
            raw_[count_++] = static_cast<uint8_t>(hexHigh_ << 4 | (v < 0 ? 0 : v));
            if (count_ == 7) {
                // A subpacket after a hex header (sz sends ZSINIT so) carries a CRC-16.
                TRead r = FinishHeader(!hexBad_ && Crc16Of(raw_.data(), 7) == 0);
                if (r == TRead::Header) {
                    crc32_ = false;
                    ResetData();
                    hexTail_ = THexTail::MaybeCr;
                }
                return r;
            }
            break;
        }
        case TScan::Binary16:
        case TScan::Binary32: {
            int v = Decode(source);
            if (v == NeedMore) return TRead::More;
            if (v == CancelSeen) continue;
            // No frame end belongs inside a header, so one here ends it as damaged.
            if (v & FrameEndBit) return FinishHeader(false);
            raw_[count_++] = static_cast<uint8_t>(v);
            bool wide = scan_ == TScan::Binary32;
            hexTail_ = THexTail::None;
            // Type, four data bytes and the CRC make 9 or 7 bytes. Running the CRC over its own
            // sent bytes as well leaves a constant, so no separate comparison value is needed.
            if (count_ == (wide ? 9u : 7u)) {
                crc32_ = wide;
                bool good = wide ? Crc32Of(raw_.data(), 9) == CrcResidue32 : Crc16Of(raw_.data(), 7) == 0;
                TRead r = FinishHeader(good);
                if (r == TRead::Header) ResetData();
                return r;
            }
            break;
        }
        }
    }
}

TRead TReader::ReadData(TByteSource& source) {
    for (;;) {
        int v = Decode(source);
        if (v == NeedMore) return TRead::More;
        if (v == CancelSeen) {
            cancelled_ = false;
            ResetData();
            return TRead::Cancelled;
        }
        if (!collectingCrc_) {
            if (v & FrameEndBit) {
                end_ = static_cast<TFrameEnd>(v & 0xFF);
                auto code = static_cast<uint8_t>(v & 0xFF);
                crc_ = crc32_ ? UpdateCrc32(code, crc_) : UpdateCrc16(code, static_cast<uint16_t>(crc_));
                collectingCrc_ = true;
                crcBytes_ = 0;
                continue;
            }
            // The frame end was tested first, so a block of exactly maxBlock_ bytes passes and
            // only one more byte is too long.
            if (data_.size() >= maxBlock_) {
                ResetData();
                return TRead::DataTooLong;
            }
            auto b = static_cast<uint8_t>(v);
            data_.push_back(b);
            crc_ = crc32_ ? UpdateCrc32(b, crc_) : UpdateCrc16(b, static_cast<uint16_t>(crc_));
            continue;
        }
        if (v & FrameEndBit) {
            ResetData();
            return TRead::DataCrcError;
        }
        auto b = static_cast<uint8_t>(v);
        crc_ = crc32_ ? UpdateCrc32(b, crc_) : UpdateCrc16(b, static_cast<uint16_t>(crc_));
        if (++crcBytes_ < (crc32_ ? 4u : 2u)) continue;
        collectingCrc_ = false;
        bool good = crc32_ ? crc_ == CrcResidue32 : (crc_ & 0xFFFF) == 0;
        // The bytes and End() stay readable until ResetData or the next good header.
        if (good) return TRead::Data;
        ResetData();
        return TRead::DataCrcError;
    }
}

} // namespace zm
