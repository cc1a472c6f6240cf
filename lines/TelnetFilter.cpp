/*
 * Separates telnet commands from data on the way in and escapes data bytes of 255 on the way out.
 * The filter and the encoder each keep their state between calls, so a command or a doubled 255
 * may be split across blocks; one object therefore serves one connection and must see its bytes in
 * order.
 */
#include "lines/TelnetFilter.h"

#include "core/text/GlobalFail.h"

namespace {

// Options we agree to in either direction.
bool Accepted(uint8_t option) {
    // These are the options SendOffers names, so a peer's WILL or DO for them needs no further
    // answer.
    return option == Telnet::OptBinary || option == Telnet::OptEcho || option == Telnet::OptSuppressGoAhead;
}

} // namespace

void TTelnetFilter::SendOffers() {
    // The 18 bytes go out as six calls. The view carries its length, which matters because option
    // 0 is a zero byte.
    for (size_t i = 0; i < TelnetOfferBytes.size(); i += 3) answer_(TelnetOfferBytes.substr(i, 3));
}

void TTelnetFilter::Answer(uint8_t verb, uint8_t option) {
    const char bytes[3] = {static_cast<char>(Telnet::IAC), static_cast<char>(verb),
                           static_cast<char>(option)};
    answer_(std::string_view(bytes, 3));
}

// Compacts in place, since out never passes i. For example 41 FF FB 18 42 leaves 41 42 and returns
// 2, and FF FE 18 is sent as the refusal. The result is 0 when the block held only commands.
int32_t TTelnetFilter::FilterInput(uint8_t* buffer, int32_t count) {
    int32_t out = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t b = buffer[i];
        switch (tl_) {
        case Data:
            if (b == Telnet::IAC)
                tl_ = Command;
            else
                buffer[out++] = b;
            break;
        case Command:
            switch (b) {
            case Telnet::WILL:
                tl_ = Will;
                break;
            case Telnet::WONT:
                tl_ = Wont;
                break;
            case Telnet::DO:
                tl_ = Do;
                break;
            case Telnet::DONT:
                tl_ = Dont;
                break;
            case Telnet::SB:
                tl_ = Sub;
                break;
            case Telnet::IAC:
                buffer[out++] = Telnet::IAC;
                tl_ = Data;
                break;
            default:
                // NOP, GA, AYT and the other commands are complete in these two bytes; so is a
                // byte that names no command at all.
                tl_ = Data;
                break;
            }
            break;
        case Will:
            if (!Accepted(b)) Answer(Telnet::DONT, b);
            tl_ = Data;
            break;
        case Do:
            if (!Accepted(b)) Answer(Telnet::WONT, b);
            tl_ = Data;
            break;
        case Wont:
        case Dont:
            // The option byte is swallowed without an answer.
            tl_ = Data;
            break;
        case Sub:
            // The payload is dropped, and only a 255 can lead out of this state.
            if (b == Telnet::IAC) tl_ = SubIac;
            break;
        case SubIac:
            // IAC SE ends the negotiation; any other pair (IAC IAC among them) is its payload.
            tl_ = b == Telnet::SE ? Data : Sub;
            break;
        default:
            GlobalFail("TTelnetFilter unknown TL");
        }
    }
    return out;
}

int32_t TTelnetEncoder::Encode(const uint8_t* block, int32_t size, uint8_t* staging, int32_t capacity,
                               int32_t& produced) {
    produced = 0;
    // With no room the flag stays set, so the owed byte is not lost.
    if (pendingIac_ && capacity > 0) {
        staging[produced++] = Telnet::IAC;
        pendingIac_ = false;
    }
    int32_t consumed = 0;
    while (consumed < size && produced < capacity) {
        const uint8_t b = block[consumed++];
        staging[produced++] = b;
        // With capacity 4, the block 01 02 03 FF fills staging and counts as 4 consumed; the
        // second FF is owed and opens the next call's output.
        if (b != Telnet::IAC) continue;
        if (produced < capacity)
            staging[produced++] = Telnet::IAC;
        else
            pendingIac_ = true;
    }
    return consumed;
}
