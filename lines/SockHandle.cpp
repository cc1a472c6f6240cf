/*
 * Keeps SocksAlloc in step with ownership: taking over a valid socket adds one, closing or
 * releasing it subtracts one, and an empty handle changes nothing.
 */
#include "lines/SockHandle.h"

#include <cerrno>

#include "config/ini/StartupSwitches.h"
#include "core/text/GlobalFail.h"
#include "platform/Errors.h"
#include "platform/Sockets.h"

std::atomic<int32_t> SocksAlloc{0};

TSockHandle::TSockHandle(plat::UniqueFd fd) : fd_(std::move(fd)) {
    if (fd_) ++SocksAlloc;
}

TSockHandle::~TSockHandle() {
    if (!fd_) return;
    --SocksAlloc;
    (void)plat::CloseSocket(fd_);
}

TSockHandle& TSockHandle::operator=(TSockHandle&& other) {
    if (this != &other) {
        // The socket held so far is closed and uncounted; the incoming one was counted when first
        // taken over.
        Close();
        fd_ = std::move(other.fd_);
    }
    return *this;
}

void TSockHandle::Close() {
    if (!fd_) return;
    // Lowered before the close, so a failed close leaves no count behind.
    --SocksAlloc;
    if (!plat::CloseSocket(fd_) && !StartupSwitches.DisableWinsockTraps) {
        const int32_t code = plat::WsaErrorFromErrno(errno);
        GlobalFail("closesocket error %d (%s)", code, plat::SystemErrorText(plat::WinErrorFromErrno(errno)));
    }
}

plat::UniqueFd TSockHandle::Release() {
    if (fd_) --SocksAlloc;
    return std::move(fd_);
}
