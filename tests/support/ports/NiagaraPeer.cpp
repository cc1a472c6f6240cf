/*
 * Speaks the block format of the link layer from the far end of a descriptor. Blocks are built and
 * sent as separate steps, so a test can alter the bytes in between. Poll keeps the raw bytes and
 * also feeds them to a parser, which sorts them into good blocks and a count of bad ones.
 */
#include "tests/support/ports/NiagaraPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "lines/NiagaraWire.h"

// The role picks one XOR value for each direction. log_ is declared ahead of parser_, so it exists
// when the parser is built on it.
TNiagaraPeer::TNiagaraPeer(int fd, bool caller)
    : fd_(fd), outXor_(NiagaraOutXor(caller)), inXor_(NiagaraInXor(caller)), parser_(log_) {}

std::string TNiagaraPeer::Block(uint8_t ack, uint8_t seq, std::string_view data) const {
    std::string wire;
    AppendNiagaraBlock(wire, ack, seq, reinterpret_cast<const uint8_t*>(data.data()), data.size(), outXor_);
    return wire;
}

void TNiagaraPeer::Send(std::string_view wire) {
    size_t done = 0;
    while (done < wire.size()) {
        pollfd p{fd_, POLLOUT, 0};
        // Waits up to five seconds for room before each write, and goes on after a partial one.
        if (::poll(&p, 1, 5000) != 1) throw std::runtime_error("peer cannot write");
        ssize_t n = ::write(fd_, wire.data() + done, wire.size() - done);
        if (n <= 0) throw std::runtime_error("peer write failed");
        done += static_cast<size_t>(n);
    }
}

void TNiagaraPeer::Poll() {
    char buf[4096];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1) return;
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) return;
        Raw.append(buf, static_cast<size_t>(n));
        for (ssize_t i = 0; i < n; ++i) {
            // The XOR is undone before parsing, while Raw keeps the wire form. The parser outlives
            // the call, so a block may be spread over several reads.
            switch (parser_.Feed(static_cast<uint8_t>(buf[i]) ^ inXor_)) {
            case TNiagaraParsed::Nothing:
                break;
            case TNiagaraParsed::GoodBlock:
                Blocks.push_back(
                    {parser_.Ack(), parser_.Seq(),
                     std::string(reinterpret_cast<const char*>(parser_.Data()), parser_.Length())});
                break;
            case TNiagaraParsed::BadBlock:
                ++BadBlocks;
                break;
            }
        }
    }
}

std::vector<TNiagaraPeer::TBlock> TNiagaraPeer::TakeBlocks() {
    return std::exchange(Blocks, {});
}

std::string NiagaraTestBytes(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 32 bits, and the top byte is taken because the low bits of
        // such a generator repeat soon. Seed 0 starts x at 1, and the first byte is 60.
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}
