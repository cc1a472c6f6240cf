#pragma once
// The far end of a ZModem pass under test, played by the test itself on one end of a socket pair
// (or any descriptor): it writes the frames of its choosing byte-exact (repeated, out of place,
// damaged) and reads back the headers the protocol wrote.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocols/ZmodemFrames.h"

class TZmodemScriptedPeer {
public:
    // crc32: the peer's binary headers and subpackets carry CRC-32, else CRC-16.
    explicit TZmodemScriptedPeer(int fd, bool crc32 = true);

    bool Hex(const zm::THeader& header);
    bool Binary(const zm::THeader& header);
    bool Subpacket(std::string_view data, zm::TFrameEnd end);
    // A binary ZFILE and its file information as one ZCRCW subpacket.
    bool OfferFile(const std::string& name, uint32_t size, uint32_t fileTime = 0);

    // The next header the protocol sent; nothing when the bound ran out, the line was closed or
    // the protocol cancelled. Data between headers is passed over.
    std::optional<zm::THeader> NextHeader(std::chrono::milliseconds bound);
    // The next header of that type; others are passed over.
    std::optional<zm::THeader> WaitFor(zm::TFrame type, std::chrono::milliseconds bound);

    // The protocol sent its cancel sequence.
    [[nodiscard]] bool Cancelled() const { return cancelled_; }

private:
    class TBuffered;
    bool Send(const std::vector<uint8_t>& bytes);
    // Waits for more input until the deadline; false on time-out or hang-up.
    bool Receive(std::chrono::steady_clock::time_point deadline);

    int fd_;
    bool crc32_;
    zm::TEscaper escaper_;
    zm::TReader reader_;
    std::string input_;
    size_t readAt_ = 0;
    bool cancelled_ = false;
};
