/*
 * Plays one end of a ZModem session over a borrowed descriptor. Outgoing frames are built whole in
 * a vector and written by Send. Incoming bytes are appended to input_ by Receive, handed to
 * reader_ one at a time through TBuffered, and turned into headers by NextHeader, on which WaitFor
 * is built. input_, readAt_ and reader_ persist between calls, so bytes that arrived behind a
 * header are kept for the next one.
 */
#include "tests/support/ports/ZmodemScriptedPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "protocols/ZmodemFileInfo.h"

// The reader takes its bytes from what has arrived so far.
class TZmodemScriptedPeer::TBuffered : public zm::TByteSource {
public:
    explicit TBuffered(TZmodemScriptedPeer& peer) : peer_(peer) {}
    bool Next(uint8_t& b) override {
        // False means no byte is here yet, not the end of the line; NextHeader then waits in
        // Receive when the reader asks for more.
        if (peer_.readAt_ >= peer_.input_.size()) return false;
        b = static_cast<uint8_t>(peer_.input_[peer_.readAt_++]);
        return true;
    }

private:
    TZmodemScriptedPeer& peer_;
};

namespace {

// The largest subpacket a protocol under test sends.
constexpr uint32_t LargestBlock = 8192;

} // namespace

TZmodemScriptedPeer::TZmodemScriptedPeer(int fd, bool crc32)
    : fd_(fd), crc32_(crc32), reader_(false, LargestBlock) {}

bool TZmodemScriptedPeer::Send(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // A pty is no socket, so send fails with ENOTSOCK there and write takes over.
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TZmodemScriptedPeer::Hex(const zm::THeader& header) {
    std::vector<uint8_t> out;
    zm::AppendHexHeader(out, header, false);
    return Send(out);
}

bool TZmodemScriptedPeer::Binary(const zm::THeader& header) {
    std::vector<uint8_t> out;
    zm::AppendBinaryHeader(out, header, crc32_, escaper_);
    return Send(out);
}

bool TZmodemScriptedPeer::Subpacket(std::string_view data, zm::TFrameEnd end) {
    std::vector<uint8_t> out;
    zm::AppendSubpacket(out, reinterpret_cast<const uint8_t*>(data.data()), data.size(), end, crc32_,
                        escaper_);
    return Send(out);
}

bool TZmodemScriptedPeer::OfferFile(const std::string& name, uint32_t size, uint32_t fileTime) {
    auto info = zm::BuildFileInfo({name, size, fileTime});
    // The subpacket is sent only if the header went out.
    return Binary(zm::THeader::WithFlags(zm::TFrame::ZFILE, 0)) &&
           Subpacket(std::string_view(reinterpret_cast<const char*>(info.data()), info.size()),
                     zm::TFrameEnd::CrcW);
}

bool TZmodemScriptedPeer::Receive(std::chrono::steady_clock::time_point deadline) {
    // Emptied only once all of it has been read, so no pending byte is lost.
    if (readAt_ == input_.size()) {
        input_.clear();
        readAt_ = 0;
    }
    for (;;) {
        // Worked out anew on each pass, so an interrupted poll does not lengthen the wait. A
        // remainder under one millisecond counts as time-out, and a negative one never reaches
        // poll, where it would mean waiting for ever.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buf[4096];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        input_.append(buf, static_cast<size_t>(n));
        return true;
    }
}

std::optional<zm::THeader> TZmodemScriptedPeer::NextHeader(std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    TBuffered source(*this);
    for (;;) {
        switch (reader_.ReadHeader(source)) {
        case zm::TRead::Header:
            return reader_.Header();
        case zm::TRead::Cancelled:
            cancelled_ = true;
            return std::nullopt;
        case zm::TRead::More:
            if (!Receive(deadline)) return std::nullopt;
            break;
        default:
            break;
        }
    }
}

std::optional<zm::THeader> TZmodemScriptedPeer::WaitFor(zm::TFrame type, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        // All skipped headers share one bound: of 1000 ms, a wrong header after 300 ms leaves
        // about 700 for the next.
        auto header = NextHeader(left);
        if (!header || header->Type == type) return header;
    }
}
