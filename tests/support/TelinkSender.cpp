/*
 * Plays the sending side of a file transfer against a receiver under test. For each file, Run
 * waits for the receiver's "C", then sends a header, the numbered data blocks and an EOT, each of
 * which must be acknowledged before the next goes out. Block building is kept in free functions
 * that need no connection. The first step that fails ends the run and leaves its reason in Error.
 */
#include "tests/support/TelinkSender.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "core/io/Crc.h"

namespace {

constexpr char SOH = 0x01;
constexpr char EOT = 0x04;
constexpr int ACK = 0x06;
constexpr int NAK = 0x15;
constexpr char SYN = 0x16;
constexpr size_t BlockData = 128;

// Lowest byte first: 0x0102 in two bytes is stored as 02 01.
void PutLE(std::string& s, size_t at, uint64_t v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Replaces as many bytes as it writes, so the block keeps its length. Longer text is cut to room,
// and shorter text leaves the zeros behind it.
void PutText(std::string& s, size_t at, const std::string& text, size_t room) {
    s.replace(at, std::min(text.size(), room), text.substr(0, room));
}

// An announced size of 0 counts as given; only a negative one falls back to the length of Data.
uint32_t Announced(const TTelinkFile& f) {
    return static_cast<uint32_t>(f.AnnouncedSize >= 0 ? static_cast<uint64_t>(f.AnnouncedSize)
                                                      : f.Data.size());
}

} // namespace

std::string TelinkHeaderBlock(const TTelinkFile& file, const std::string& programName) {
    std::string data(BlockData, '\0');
    PutLE(data, 0, Announced(file), 4);
    PutLE(data, 4, file.DosTime, 2);
    PutLE(data, 6, file.DosDate, 2);
    PutText(data, 8, file.Name, 16);
    PutText(data, 25, programName, 16);
    uint32_t sum = 0;
    for (char c : data) sum += static_cast<uint8_t>(c);
    // The checksum is the low byte of the sum over the 128 data bytes, without the three leading
    // bytes. The whole block is 132 bytes long.
    return std::string{SYN, 0, static_cast<char>(0xFF)} + data + static_cast<char>(sum & 0xFF);
}

std::string SeaLinkBlock0(const TTelinkFile& file, const std::string& programName) {
    std::string data(BlockData, '\0');
    PutLE(data, 0, Announced(file), 4);
    PutLE(data, 4, 1700000000, 4);
    PutText(data, 8, file.Name, 17);
    PutText(data, 25, programName, 15);
    return DataBlock(0, data);
}

// Data beyond 128 bytes is cut and a short block is filled up with 0x1A. Number 1 is followed by
// its complement 0xFE, and the CRC, high byte first, covers the padding too.
std::string DataBlock(uint8_t number, std::string_view data) {
    std::string body(data.substr(0, BlockData));
    body.resize(BlockData, 0x1A);
    uint16_t crc = Crc16Block(body.data(), body.size());
    return std::string{SOH, static_cast<char>(number), static_cast<char>(~number & 0xFF)} + body +
           static_cast<char>(crc >> 8) + static_cast<char>(crc & 0xFF);
}

TTelinkSender::TTelinkSender(int fd, std::vector<TTelinkFile> files, TTelinkOptions options)
    : fd_(fd), files_(std::move(files)), options_(std::move(options)) {}

int TTelinkSender::ReadByte(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r == 0) return -1;
    // Unsigned, so that a received 0xFF comes back as 255 and can't be mistaken for -1 or -2.
    unsigned char b;
    ssize_t n = ::read(fd_, &b, 1);
    if (n != 1) return -2;
    Received.push_back(static_cast<char>(b));
    return b;
}

bool TTelinkSender::WriteAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            Error = "write failed";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TTelinkSender::WaitForC() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.StartTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Short waits let the loop check its deadline; bytes other than "C" are skipped.
        int b = ReadByte(50);
        if (b == 'C') return true;
        if (b == -2) break;
    }
    Error = "no C from the receiver";
    return false;
}

bool TTelinkSender::SendAcked(const std::string& block, const char* what) {
    for (int tries = 0; tries < options_.MaxTries; ++tries) {
        if (tries > 0) ++Resends;
        if (!WriteAll(block)) return false;
        // Each try gets its own deadline, and unrelated bytes don't extend it. A NAK, a time-out
        // or a lost line leads to the next try. With the default 10 tries of 400 ms, a silent
        // receiver costs about four seconds and counts 9 resends.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.AckTimeoutMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            int b = ReadByte(static_cast<int>(left.count()));
            if (b == ACK) return true;
            if (b == NAK || b < 0) break;
        }
    }
    Error = std::string("no ACK for ") + what;
    return false;
}

bool TTelinkSender::Run() {
    for (const auto& file : files_) {
        if (!WaitForC()) return false;
        std::string header = options_.SeaLinkBlock0 ? SeaLinkBlock0(file, options_.ProgramName)
                                                    : TelinkHeaderBlock(file, options_.ProgramName);
        if (!SendAcked(header, "the header")) return false;
        uint8_t number = 1;
        // The number is one byte and wraps from 255 to 0. A file of 300 bytes goes out as blocks
        // 1, 2 and 3, the last with 44 bytes of data; an empty file has none.
        for (size_t at = 0; at < file.Data.size(); at += BlockData, ++number) {
            if (!SendAcked(DataBlock(number, std::string_view(file.Data).substr(at, BlockData)),
                           "a data block"))
                return false;
        }
        if (!SendAcked(std::string(1, EOT), "EOT")) return false;
    }
    // The receiver asks for another file, and an EOT in place of a header tells it there is none.
    // No ACK is awaited for this one.
    if (!WaitForC()) return false;
    return WriteAll(std::string(1, EOT));
}
