#pragma once
// The telnet side of a telnet listener's sockets: the options offered at the start, the receive
// state machine that takes commands out of the data and answers what it refuses, and the
// doubling of 255 on the way out.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Telnet {
constexpr uint8_t IAC = 255;
constexpr uint8_t DONT = 254;
constexpr uint8_t DO = 253;
constexpr uint8_t WONT = 252;
constexpr uint8_t WILL = 251;
constexpr uint8_t SB = 250;
constexpr uint8_t SE = 240;
constexpr uint8_t OptBinary = 0;
constexpr uint8_t OptEcho = 1;
constexpr uint8_t OptSuppressGoAhead = 3;
} // namespace Telnet

// IAC DO 3, IAC WILL 3, IAC DO 0, IAC WILL 0, IAC DO 1, IAC WILL 1, each sent as it stands.
constexpr std::string_view TelnetOfferBytes{
    "\xFF\xFD\x03\xFF\xFB\x03\xFF\xFD\x00\xFF\xFB\x00\xFF\xFD\x01\xFF\xFB\x01", 18};

class TTelnetFilter {
public:
    // Writes an answer straight to the socket, past the output buffer.
    using TAnswer = std::function<void(std::string_view)>;

    explicit TTelnetFilter(TAnswer answer) : answer_(std::move(answer)) {}

    // Sends the offers, each three bytes on their own.
    void SendOffers();
    // Takes the commands out of the bytes in place and returns the count of data bytes left.
    int32_t FilterInput(uint8_t* buffer, int32_t count);
    // The receive state, 0 between commands.
    uint8_t State() const { return tl_; }

private:
    enum : uint8_t { Data, Command, Will, Wont, Do, Dont, Sub, SubIac };

    void Answer(uint8_t verb, uint8_t option);

    TAnswer answer_;
    uint8_t tl_ = Data;
};

// The output side: copies a block into staging with every 255 doubled. A 255 whose second copy
// did not fit is remembered and goes first next time.
class TTelnetEncoder {
public:
    // Returns the block bytes consumed; produced is the staging bytes written.
    int32_t Encode(const uint8_t* block, int32_t size, uint8_t* staging, int32_t capacity, int32_t& produced);
    bool PendingIac() const { return pendingIac_; }

private:
    bool pendingIac_ = false;
};
