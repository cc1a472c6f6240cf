#pragma once
// The far end of a link layer under test, played by the test itself: it writes blocks of its
// choosing (out of order, repeated, damaged, far ahead) and reads back what the layer wrote.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/coll/xColl.h"
#include "lines/NiagaraParser.h"

class TNiagaraPeer {
public:
    struct TBlock {
        uint8_t Ack = 0;
        uint8_t Seq = 0;
        std::string Data;
    };

    // fd: the peer's end of the line; caller: the role the peer plays.
    TNiagaraPeer(int fd, bool caller);

    // A block as the wire carries it in the peer's direction, to be damaged or sent as it is.
    std::string Block(uint8_t ack, uint8_t seq, std::string_view data) const;
    void Send(std::string_view wire);
    void SendBlock(uint8_t ack, uint8_t seq, std::string_view data) { Send(Block(ack, seq, data)); }

    // Reads what has arrived without waiting and parses it into Blocks.
    void Poll();
    // Blocks received since the last call.
    std::vector<TBlock> TakeBlocks();

    std::vector<TBlock> Blocks;
    // Every byte read, as the wire carried it.
    std::string Raw;
    size_t BadBlocks = 0;

private:
    int fd_;
    uint8_t outXor_;
    uint8_t inXor_;
    TStringColl log_;
    TNiagaraParser parser_;
};

// Bytes of every value, 0x18 among them, in an order no two tests share.
std::string NiagaraTestBytes(size_t n, uint32_t seed);
