#pragma once
// Cuts the BinkP byte stream into frames: a two-byte header (high byte first, bit 15 set for a
// command frame, bits 0..14 the body length), then the body. Bytes arrive one at a time from the
// byte layer, so that reading stops exactly at a frame's end and the layer may change there.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "lines/BinkpCommand.h"

enum class TBinkpReaderState : uint8_t { None = 0, HdrHi = 1, HdrLo = 2, Data = 3 };

class TBinkpFrameReader {
public:
    // Header bytes kept in front of the body, as the design's frame buffer has them.
    static constexpr size_t BufferSize = BinkpMaxFrameLength + 2u;

    // Takes one byte; true when it completed a frame. A command frame without a body carries no
    // command byte and is skipped: it would otherwise read as whatever the previous frame left.
    bool Take(uint8_t b) {
        switch (State) {
        case TBinkpReaderState::HdrHi:
            high_ = b;
            State = TBinkpReaderState::HdrLo;
            return false;
        case TBinkpReaderState::HdrLo:
            BytesRead = 0;
            Length = static_cast<uint32_t>(((high_ << 8) | b) & BinkpMaxFrameLength);
            IsData = high_ < 0x80;
            if (Length == 0) {
                State = TBinkpReaderState::HdrHi;
                return IsData;
            }
            State = TBinkpReaderState::Data;
            return false;
        case TBinkpReaderState::Data:
            Body[BytesRead++] = b;
            if (BytesRead < Length) return false;
            BytesRead = 0;
            State = TBinkpReaderState::HdrHi;
            return true;
        case TBinkpReaderState::None:
            break;
        }
        return false;
    }

    // Bodies may also arrive in blocks: the bytes still missing go to BodyEnd, then Advance.
    [[nodiscard]] uint32_t Missing() const {
        return State == TBinkpReaderState::Data ? Length - BytesRead : 0;
    }
    [[nodiscard]] uint8_t* BodyEnd() { return Body.data() + BytesRead; }
    // True when the count completed the frame.
    bool Advance(uint32_t count) {
        BytesRead += count;
        if (BytesRead < Length) return false;
        BytesRead = 0;
        State = TBinkpReaderState::HdrHi;
        return true;
    }

    // Of a completed command frame.
    [[nodiscard]] uint8_t Command() const { return Body[0]; }
    // The argument of a completed command frame: the body after the command byte up to the
    // first NUL or the end.
    [[nodiscard]] std::string Argument() const {
        std::string_view rest(reinterpret_cast<const char*>(Body.data()) + 1, Length - 1);
        return std::string(rest.substr(0, rest.find('\0')));
    }
    [[nodiscard]] const uint8_t* Data() const { return Body.data(); }

    void Reset() {
        State = TBinkpReaderState::HdrHi;
        BytesRead = 0;
        Length = 0;
        IsData = false;
    }

    TBinkpReaderState State = TBinkpReaderState::None;
    uint32_t BytesRead = 0;
    uint32_t Length = 0;
    bool IsData = false;
    std::array<uint8_t, BinkpMaxFrameLength> Body{};

private:
    uint8_t high_ = 0;
};
