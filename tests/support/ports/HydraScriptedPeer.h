#pragma once
// The far end of a Hydra session, played by the test over a pipe pair (or a socket): it sends
// packets of its choosing, exactly as given (a claimed position past the end, the same RPOS over
// and over, a prefix that asks for pauses), and decodes what the side under test sent back.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/UniqueFd.h"
#include "protocols/HydraCodec.h"

// Two pipes: the side under test reads SideIn and writes SideOut; the peer has the other ends.
struct THydraPipePair {
    THydraPipePair();

    plat::UniqueFd SideIn;
    plat::UniqueFd SideOut;
    plat::UniqueFd PeerIn;
    plat::UniqueFd PeerOut;
};

class THydraScriptedPeer {
public:
    using TPacket = std::pair<hydra::TPacketType, std::vector<uint8_t>>;

    // readFd, writeFd: the peer's ends, owned elsewhere; writes to them never block. step runs
    // whenever the peer waits (the side under test taking its turn); empty for a side that runs
    // by itself in another process.
    THydraScriptedPeer(int readFd, int writeFd, std::function<void()> step = {});

    // The options the peer encodes with and decodes by: CRC-32 once both sides offer it.
    uint8_t Options = hydra::OptC32;

    void Send(hydra::TPacketType type, const std::vector<uint8_t>& data);
    void SendWord(hydra::TPacketType type, int32_t word) { Send(type, Word(word)); }
    void SendRaw(std::string_view bytes);

    // Reads what has arrived, without waiting; the packets join Received.
    void Poll();
    // Steps and polls until a packet of that type has arrived: its data (the first such packet
    // not taken yet; the others stay in Received); nothing when the bound ran out.
    std::optional<std::vector<uint8_t>> WaitFor(hydra::TPacketType type,
                                                std::chrono::milliseconds bound = std::chrono::seconds(20));
    // Steps and polls for a while, for a side that is to answer nothing.
    void Settle(int rounds = 20);

    // The opening as an answering peer that offers all options and desires none: START, then
    // INIT with this prefix, and INITACK for the side's INIT. False when the side did not open.
    bool Open(std::string_view prefix = {});

    // Packet bodies.
    static std::vector<uint8_t> Word(int32_t word);
    static std::vector<uint8_t> RPos(int32_t word, uint32_t blockSize, int32_t id);
    static std::vector<uint8_t> Init(std::string_view possible, std::string_view desired,
                                     std::string_view prefix);
    // FINFO as a sender writes it: time, size and three zero words in hex, the name, NUL.
    static std::vector<uint8_t> FInfo(std::string_view name, uint32_t size, uint32_t time = 0x5A000000);
    static int32_t WordOf(const std::vector<uint8_t>& data, size_t at = 0);

    std::vector<TPacket> Received;

private:
    int readFd_;
    int writeFd_;
    std::function<void()> step_;
    uint8_t lastEscaped_ = 0;
    hydra::TDecoder decoder_;
};
