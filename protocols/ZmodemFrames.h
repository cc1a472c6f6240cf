#pragma once
// The ZModem wire: headers, the ZDLE escaper and data subpackets on the way out, and one reader
// that scans headers and collects subpackets on the way in. The reader keeps its place between
// calls, so input may arrive in any slices.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zm {

constexpr uint8_t ZPAD = '*';
constexpr uint8_t ZDLE = 0x18;
constexpr uint8_t ZBIN = 'A';
constexpr uint8_t ZHEX = 'B';
constexpr uint8_t ZBIN32 = 'C';
constexpr uint8_t ZRUB0 = 'l';
constexpr uint8_t ZRUB1 = 'm';
constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;
constexpr uint8_t CAN = 0x18;
constexpr uint8_t BS = 0x08;

// ZF0 of ZRINIT.
constexpr uint8_t CANFDX = 0x01;
constexpr uint8_t CANOVIO = 0x02;
constexpr uint8_t CANFC32 = 0x20;
constexpr uint8_t ESCCTL = 0x40;
// ZF0 of ZSINIT.
constexpr uint8_t TESCCTL = 0x40;

// Five CAN in a row cancel the session.
constexpr uint32_t CancelRun = 5;
constexpr uint32_t CrcResidue32 = 0xDEBB20E3;

enum class TFrame : uint8_t {
    ZRQINIT = 0,
    ZRINIT = 1,
    ZSINIT = 2,
    ZACK = 3,
    ZFILE = 4,
    ZSKIP = 5,
    ZNAK = 6,
    ZABORT = 7,
    ZFIN = 8,
    ZRPOS = 9,
    ZDATA = 10,
    ZEOF = 11,
    ZFERR = 12,
    ZCRC = 13,
    ZCHALLENGE = 14,
    ZCOMPL = 15,
    ZCAN = 16,
    ZFREECNT = 17,
    ZCOMMAND = 18,
};

enum class TFrameEnd : uint8_t { None = 0, CrcE = 'h', CrcG = 'i', CrcQ = 'j', CrcW = 'k' };

// Type and the four data bytes ZP0..ZP3 (ZF3..ZF0).
struct THeader {
    TFrame Type = TFrame::ZRQINIT;
    std::array<uint8_t, 4> Data{};

    [[nodiscard]] static THeader WithPosition(TFrame type, uint32_t position);
    [[nodiscard]] static THeader WithFlags(TFrame type, uint8_t zf0, uint8_t zf1 = 0);
    // The data bytes as a little-endian number.
    [[nodiscard]] uint32_t Position() const;
    [[nodiscard]] uint8_t ZF0() const { return Data[3]; }
    [[nodiscard]] uint8_t ZF1() const { return Data[2]; }
};

class TEscaper {
public:
    // Direct mode escapes ZDLE alone; the flow-control bytes pass as data.
    bool Direct = false;
    // The peer asked for every control byte to be escaped.
    bool EscapeControls = false;

    void Put(uint8_t b, std::vector<uint8_t>& out);
    // The last byte as it went on the wire: CR after "@" is escaped against telnet's "@CR".
    uint8_t LastSent = 0;

private:
    [[nodiscard]] bool NeedsEscape(uint8_t b) const;
};

// "**", ZDLE, "B", hex digits, CR, LF|0x80 and (unless direct or ZACK/ZFIN) XON.
void AppendHexHeader(std::vector<uint8_t>& out, const THeader& header, bool direct);
void AppendBinaryHeader(std::vector<uint8_t>& out, const THeader& header, bool crc32, TEscaper& escaper);
// The data escaped, ZDLE and the frame end, the CRC escaped; XON after ZCRCW unless direct.
void AppendSubpacket(std::vector<uint8_t>& out, const uint8_t* data, size_t length, TFrameEnd end, bool crc32,
                     TEscaper& escaper);

// Where the reader takes its bytes from: a port, a buffer under test.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual bool Next(uint8_t& b) = 0;
};

enum class TRead : uint8_t {
    More,
    Header,
    HeaderCrcError,
    Data,
    DataCrcError,
    DataTooLong,
    Cancelled,
};

class TReader {
public:
    TReader(bool direct, uint32_t maxBlock);

    // Scans for a header; Header with Header() filled when one arrived whole and sound.
    TRead ReadHeader(TByteSource& source);
    // Collects a data subpacket after a header; Data with DataBytes() and End() when it arrived
    // whole and sound. Its CRC is the one of the header: CRC-16 after a hex header.
    TRead ReadData(TByteSource& source);
    void ResetScanner();
    void ResetData();
    // Starts counting CAN afresh.
    void ResetCancel() { canRun_ = 0; }

    [[nodiscard]] const THeader& Header() const { return header_; }
    [[nodiscard]] bool HeaderCrc32() const { return crc32_; }
    [[nodiscard]] const std::vector<uint8_t>& DataBytes() const { return data_; }
    [[nodiscard]] uint32_t DataLength() const { return static_cast<uint32_t>(data_.size()); }
    [[nodiscard]] TFrameEnd End() const { return end_; }
    [[nodiscard]] bool Direct() const { return direct_; }

private:
    enum class TScan : uint8_t { Wait, AfterPad, AfterZdle, Binary16, Binary32, Hex };
    // The CR, LF and XON that end a hex header are no data of the subpacket that may follow,
    // not even in direct mode.
    enum class THexTail : uint8_t { None, MaybeCr, Lf, MaybeXon };
    static constexpr int NeedMore = -1;
    static constexpr int CancelSeen = -2;
    static constexpr int FrameEndBit = 0x100;

    bool Raw(TByteSource& source, uint8_t& b);
    // A decoded byte, a frame end (FrameEndBit | code), NeedMore or CancelSeen.
    int Decode(TByteSource& source);
    TRead FinishHeader(bool good);
    bool FlowControl(uint8_t b) const {
        return !direct_ && (b == XON || b == XOFF || b == (XON | 0x80) || b == (XOFF | 0x80));
    }

    bool direct_;
    uint32_t maxBlock_;
    TScan scan_ = TScan::Wait;
    std::array<uint8_t, 9> raw_{};
    uint32_t count_ = 0;
    uint8_t hexHigh_ = 0;
    bool hexPending_ = false;
    bool hexBad_ = false;
    bool zdlePending_ = false;
    THexTail hexTail_ = THexTail::None;
    uint32_t canRun_ = 0;
    bool cancelled_ = false;
    THeader header_;
    bool crc32_ = false;

    std::vector<uint8_t> data_;
    bool collectingCrc_ = false;
    uint32_t crcBytes_ = 0;
    uint32_t crc_ = 0;
    TFrameEnd end_ = TFrameEnd::None;
};

} // namespace zm
