/*
 * Plays one end of a Hydra session in step with the side under test. Outgoing packets are encoded
 * and pushed out by SendRaw, and incoming bytes go through Poll into the decoder, which fills
 * Received; WaitFor then takes packets out of that list by type. Wherever the peer has to wait it
 * calls step_, if there is one, so both sides can share a single thread. Options governs both
 * directions, and the static builders make packet bodies for Send.
 */
#include "tests/support/ports/HydraScriptedPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <thread>

namespace {

using hydra::TPacketType;
using namespace std::string_literals;

constexpr char AllOptionNames[] = "XON,TLN,CTL,HIC,HI8,ASC,UUE,C32";

// Always eight lower-case digits, highest four bits first: 0x5A000000 gives "5a000000".
void PutHex8(std::string& out, uint32_t v) {
    static constexpr char Digits[] = "0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(Digits[(v >> shift) & 0xF]);
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

void MakePipe(plat::UniqueFd& readEnd, plat::UniqueFd& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
}

} // namespace

// The peer's write end is made non-blocking because the reader may run in the same thread, through
// step_. A blocking write to a full pipe would then never return.
THydraPipePair::THydraPipePair() {
    MakePipe(SideIn, PeerOut);
    MakePipe(PeerIn, SideOut);
    ::fcntl(PeerOut.get(), F_SETFL, ::fcntl(PeerOut.get(), F_GETFL) | O_NONBLOCK);
}

THydraScriptedPeer::THydraScriptedPeer(int readFd, int writeFd, std::function<void()> step)
    : readFd_(readFd), writeFd_(writeFd), step_(std::move(step)) {}

void THydraScriptedPeer::Send(TPacketType type, const std::vector<uint8_t>& data) {
    // lastEscaped_ goes into every encode, so its state carries over from one packet to the next;
    // bytes given straight to SendRaw leave it alone.
    std::vector<uint8_t> line;
    hydra::EncodePacket(type, data, Options, lastEscaped_, line);
    SendRaw({reinterpret_cast<const char*>(line.data()), line.size()});
}

void THydraScriptedPeer::SendRaw(std::string_view bytes) {
    while (!bytes.empty()) {
        pollfd p{writeFd_, POLLOUT, 0};
        // With a step the poll returns at once, since the step itself makes room; without one it
        // waits up to 10 ms for the other process to read.
        ssize_t n = ::poll(&p, 1, step_ ? 0 : 10) == 1 ? ::write(writeFd_, bytes.data(), bytes.size()) : 0;
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        // A full pipe or an interrupted call is tried again; on another error the rest of the
        // bytes is dropped without a report.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        // The side under test must read before more fits.
        if (step_) step_();
    }
}

void THydraScriptedPeer::Poll() {
    uint8_t buf[4096];
    for (;;) {
        pollfd p{readFd_, POLLIN, 0};
        // A hang-up with no data left sets no POLLIN, so it ends the loop here.
        if (::poll(&p, 1, 0) != 1 || (p.revents & POLLIN) == 0) return;
        ssize_t n = ::read(readFd_, buf, sizeof buf);
        if (n <= 0) return;
        // Copied for each chunk read, so a change a test makes to Options takes effect from the
        // next read on.
        decoder_.Options = Options;
        for (ssize_t i = 0; i < n; ++i)
            if (decoder_.Feed(buf[i]) == hydra::TDecoder::TResult::Packet)
                Received.emplace_back(decoder_.Type(), decoder_.Data());
    }
}

std::optional<std::vector<uint8_t>> THydraScriptedPeer::WaitFor(TPacketType type,
                                                                std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        Poll();
        for (auto it = Received.begin(); it != Received.end(); ++it) {
            if (it->first != type) continue;
            std::vector<uint8_t> data = std::move(it->second);
            Received.erase(it);
            return data;
        }
        // Tested only after the list was searched, so even a zero bound finds a packet that has
        // already arrived.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        if (step_)
            step_();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void THydraScriptedPeer::Settle(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        if (step_) step_();
        // Sleeps even when there is a step, so the default 20 rounds last at least 40 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Poll();
    }
}

bool THydraScriptedPeer::Open(std::string_view prefix) {
    // The side must speak first: nothing is sent until its START is in, and its INIT is
    // acknowledged only after it was received. An INITACK from the side is not awaited and stays
    // in Received.
    if (!WaitFor(TPacketType::Start)) return false;
    Send(TPacketType::Start, {});
    Send(TPacketType::Init, Init(AllOptionNames, "", prefix));
    if (!WaitFor(TPacketType::Init)) return false;
    Send(TPacketType::InitAck, {});
    return true;
}

std::vector<uint8_t> THydraScriptedPeer::Word(int32_t word) {
    // Lowest byte first, whatever the host's order: 0x01020304 becomes 04 03 02 01.
    auto v = static_cast<uint32_t>(word);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> THydraScriptedPeer::RPos(int32_t word, uint32_t blockSize, int32_t id) {
    std::vector<uint8_t> data = Word(word);
    for (int32_t v : {static_cast<int32_t>(blockSize), id}) {
        std::vector<uint8_t> w = Word(v);
        data.insert(data.end(), w.begin(), w.end());
    }
    return data;
}

std::vector<uint8_t> THydraScriptedPeer::Init(std::string_view possible, std::string_view desired,
                                              std::string_view prefix) {
    // The s suffix keeps the NUL inside the literal; a plain C string would end there and lose the
    // field's terminator. Each of the five fields ends in NUL, empty ones too.
    return Bytes("2b1aab00Scripted peer,1\0"s + std::string(possible) + '\0' + std::string(desired) + '\0' +
                 "0000000000000000"s + '\0' + std::string(prefix) + '\0');
}

std::vector<uint8_t> THydraScriptedPeer::FInfo(std::string_view name, uint32_t size, uint32_t time) {
    std::string text;
    PutHex8(text, time);
    PutHex8(text, size);
    // Three words of eight digits after time and size, so the name starts at offset 40.
    text.append(3 * 8, '0');
    text.append(name);
    text.push_back('\0');
    return Bytes(text);
}

int32_t THydraScriptedPeer::WordOf(const std::vector<uint8_t>& data, size_t at) {
    // INT32_MIN marks data too short to hold four bytes at that offset.
    if (data.size() < at + 4) return INT32_MIN;
    return static_cast<int32_t>(static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
                                static_cast<uint32_t>(data[at + 2]) << 16 |
                                static_cast<uint32_t>(data[at + 3]) << 24);
}
