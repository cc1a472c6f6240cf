#pragma once
// The modem lines of a device that has none of its own (a pseudo-terminal under a simulated
// modem), carried on a Unix stream socket beside it. Whoever plays the modem listens on the
// socket; the serial port connects when it opens the device. The wire is one byte per change:
// the modem sends the state of its lines (ModemLineBits), the port sends the state of DTR
// (DtrRaisedByte or DtrDroppedByte). A port that closes the socket has dropped DTR.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/UniqueFd.h"

namespace plat {

struct ModemLines;

// Bit values as the modem-status word and the lamps carry them.
namespace ModemLineBits {
constexpr uint8_t Cts = 0x10;
constexpr uint8_t Dsr = 0x20;
constexpr uint8_t Ring = 0x40;
constexpr uint8_t Dcd = 0x80;
} // namespace ModemLineBits

constexpr uint8_t DtrDroppedByte = 0;
constexpr uint8_t DtrRaisedByte = 1;
constexpr uint8_t KeepDtrAtCloseByte = 2;
constexpr uint8_t DropDtrAtCloseByte = 3;

class ModemLineChannel {
public:
    // Connects to the socket at path; nothing, with a text in error, when no one listens there.
    static std::optional<ModemLineChannel> Connect(const std::string& path, std::string& error);

    // Takes every state the modem has sent since the last call; the newest counts, except that a
    // ring seen in any of them is reported, so that a short ring between two reads is not lost.
    // A modem that has gone away reads as all lines down.
    void Read(ModemLines& lines);
    // Turns readable when the modem has sent a state that Read has not taken: a port waits on it
    // instead of reading the lines at intervals. -1 once the modem has gone away (its socket
    // would read as ready for ever).
    [[nodiscard]] int Fd() const { return gone_ ? -1 : fd_.get(); }
    // False with errno set when the modem stopped reading; one that has gone away takes it as
    // done.
    bool SetDtr(bool raised);
    // Whether closing the channel drops DTR; the same errors as SetDtr.
    bool SetHangUpOnClose(bool on);
    bool HangsUpOnClose() const { return hangUpOnClose_; }

private:
    explicit ModemLineChannel(UniqueFd fd) : fd_(std::move(fd)) {}
    bool SendByte(uint8_t b);

    UniqueFd fd_;
    uint8_t state_ = 0;
    bool gone_ = false;
    bool hangUpOnClose_ = true;
};

} // namespace plat
