/*
 * Turns socket error numbers into text for log lines. WinsockErrorText searches one constant table
 * and falls back to the system's message for a number the table lacks. SocketErrorReason starts
 * from an errno value, maps it to a socket code and builds on WinsockErrorText. Nothing is kept
 * between calls.
 */
#include "lines/WinsockErrors.h"

#include <array>

#include "core/text/Format.h"
#include "platform/Errors.h"
#include "platform/Sockets.h"

namespace {

struct TWinsockErrorName {
    int32_t Code;
    const char* Text;
};

// The size is written out: a row added without raising it fails to compile, while a row removed
// without lowering it leaves a zeroed entry whose Text is null and which code 0 would match. The
// rows need no order, as the search is linear.
constexpr std::array<TWinsockErrorName, 67> WinsockErrorNames = {{
    {-199, "No address (A) records available"},
    {-91, "SOCKS request rejected or failed"},
    {-92, "SOCKS request rejected becasue SOCKS server cannot connect to identd on the client"},
    {-93, "SOCKS request rejected because the client program and identd report different user-ids"},
    {10004, "WSAEINTR"},
    {10009, "WSAEBADF"},
    {10013, "WSAEACCES"},
    {10014, "WSAEFAULT"},
    {10022, "WSAEINVAL"},
    {10024, "WSAEMFILE"},
    {10035, "WSAEWOULDBLOCK"},
    {10036, "WSAEINPROGRESS"},
    {10037, "WSAEALREADY"},
    {10038, "WSAENOTSOCK"},
    {10039, "WSAEDESTADDRREQ"},
    {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"},
    {10042, "WSAENOPROTOOPT"},
    {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"},
    {10045, "WSAEOPNOTSUPP"},
    {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE"},
    {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"},
    {10051, "WSAENETUNREACH"},
    {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"},
    {10054, "WSAECONNRESET"},
    {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN"},
    {10057, "WSAENOTCONN"},
    {10058, "WSAESHUTDOWN"},
    {10059, "WSAETOOMANYREFS"},
    {10060, "WSAETIMEDOUT"},
    {10061, "WSAECONNREFUSED"},
    {10062, "WSAELOOP"},
    {10063, "WSAENAMETOOLONG"},
    {10064, "WSAEHOSTDOWN"},
    {10065, "WSAEHOSTUNREACH"},
    {10066, "WSAENOTEMPTY"},
    {10067, "WSAEPROCLIM"},
    {10068, "WSAEUSERS"},
    {10069, "WSAEDQUOT"},
    {10070, "WSAESTALE"},
    {10071, "WSAEREMOTE"},
    {10091, "WSASYSNOTREADY"},
    {10092, "WSAVERNOTSUPPORTED"},
    {10093, "WSANOTINITIALISED"},
    {10101, "WSAEDISCON"},
    {10102, "WSAENOMORE"},
    {10103, "WSAECANCELLED"},
    {10104, "WSAEINVALIDPROCTABLE"},
    {10105, "WSAEINVALIDPROVIDER"},
    {10106, "WSAEPROVIDERFAILEDINIT"},
    {10107, "WSASYSCALLFAILURE"},
    {10108, "WSASERVICE_NOT_FOUND"},
    {10109, "WSATYPE_NOT_FOUND"},
    {10110, "WSA_E_NO_MORE"},
    {10111, "WSA_E_CANCELLED"},
    {10112, "WSAEREFUSED"},
    {11001, "WSAHOST_NOT_FOUND"},
    {11002, "WSATRY_AGAIN"},
    {11003, "WSANO_RECOVERY"},
    {11004, "WSANO_DATA"},
    // Ours: an echo gate that could not run is no node that failed to answer.
    {plat::EchoProgramMissing, "The echo check could not run: no usable \"ping\" program on the path"},
}};

} // namespace

// 10061 gives "WSAECONNREFUSED"; 5 is not in the table and gives "SYS00005" with the system's
// message in parentheses.
std::string WinsockErrorText(int32_t code) {
    for (const TWinsockErrorName& e : WinsockErrorNames)
        if (e.Code == code) return e.Text;
    // Codes without a socket name are system error numbers passed through.
    return Format("SYS%.5d (%s)", code, plat::SystemErrorText(plat::WinErrorFromErrno(code)));
}

std::string SocketErrorReason(int err) {
    const int32_t code = plat::WsaErrorFromErrno(err);
    // For a number the mapping leaves alone, the fallback in WinsockErrorText already ends with
    // this same system message, so going on would print it twice.
    if (code == err) return WinsockErrorText(code);
    // The message is looked up from err, not code, because WinErrorFromErrno takes an errno value.
    return Format("%s (%s)", WinsockErrorText(code), plat::SystemErrorText(plat::WinErrorFromErrno(err)));
}
