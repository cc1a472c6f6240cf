/*
 * Turns the remote's date text into UTC, keeps how far its clock is from ours, and later sets the
 * local clock by that difference. The calls come in this order: Rfc822ToUtc, KeepRemoteClock while
 * the remote introduces itself, then ApplyRemoteClock once the session is known to be protected.
 * Between them only the offset in the session's remote data is carried.
 */
#include "engine/remote/ClockSync.h"

#include <cstdlib>

#include "config/ini/MemVorIni.h"
#include "core/text/NumUtil.h"
#include "core/text/TimeUtil.h"
#include "engine/line/MlrThr.h"
#include "platform/SystemClock.h"

namespace {

bool SystemClockSetter(uint32_t utc) {
    return plat::SetSystemClock(utc);
}

// The setter is a function-local static, so it is ready at first use whatever the order of
// initialisation between files.
TClockSetter& Setter() {
    static TClockSetter setter = SystemClockSetter;
    return setter;
}

// The caller must make sure that at + count lies within the text; LooksLikeRfc822 does so by
// testing the length first.
bool Digits(std::string_view text, size_t at, size_t count) {
    for (size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

bool NonDigits(std::string_view text, size_t at, size_t count) {
    for (size_t i = at; i < at + count; ++i)
        if (text[i] >= '0' && text[i] <= '9') return false;
    return true;
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// "\D{3},\s\d{2}\s\D{3}\s\d{4}\s\d{2}:\d{2}:\d{2}\s(\+|\-)\d{4}" from the first character.
bool LooksLikeRfc822(std::string_view t) {
    // 31 characters reach just to the last zone digit, at index 30; whatever follows is ignored.
    // The weekday need only be three non-digits and is not compared with the date.
    return t.size() >= 31 && NonDigits(t, 0, 3) && t[3] == ',' && Blank(t[4]) && Digits(t, 5, 2) &&
           Blank(t[7]) && NonDigits(t, 8, 3) && Blank(t[11]) && Digits(t, 12, 4) && Blank(t[16]) &&
           Digits(t, 17, 2) && t[19] == ':' && Digits(t, 20, 2) && t[22] == ':' && Digits(t, 23, 2) &&
           Blank(t[25]) && (t[26] == '+' || t[26] == '-') && Digits(t, 27, 4);
}

int Number(std::string_view text, size_t at, size_t count) {
    return static_cast<int>(DecToInt(text.substr(at, count)));
}

} // namespace

void SetClockSetter(TClockSetter setter) {
    Setter() = setter ? std::move(setter) : TClockSetter(SystemClockSetter);
}

std::optional<uint32_t> Rfc822ToUtc(std::string_view text, std::string* monthText) {
    if (!LooksLikeRfc822(text)) return std::nullopt;
    std::string_view month = text.substr(8, 3);
    int monthNumber = 0;
    // The comparison is exact, so "DEC" does not match "Dec". monthText is set only for an unknown
    // month, which lets the caller tell it from a text of the wrong shape.
    for (int m = 1; m <= 12; ++m)
        if (MonthName3(m) == month) monthNumber = m;
    if (monthNumber == 0) {
        if (monthText) *monthText = std::string(month);
        return std::nullopt;
    }
    TSystemTime t{};
    t.Year = static_cast<uint16_t>(Number(text, 12, 4));
    t.Month = static_cast<uint16_t>(monthNumber);
    t.Day = static_cast<uint16_t>(Number(text, 5, 2));
    t.Hour = static_cast<uint16_t>(Number(text, 17, 2));
    t.Minute = static_cast<uint16_t>(Number(text, 20, 2));
    t.Second = static_cast<uint16_t>(Number(text, 23, 2));
    // "+0300" gives (3 * 60 + 0) * 60 = 10800 seconds, so 11:30 becomes 08:30 UTC; with "-0300"
    // the same amount is added and gives 14:30.
    int64_t offset = (Number(text, 27, 2) * 60 + Number(text, 29, 2)) * 60;
    // The fields are the remote's local time: UTC lies the offset behind them.
    int64_t utc = static_cast<int64_t>(SysTimeToUnix(t)) - (text[26] == '+' ? offset : -offset);
    if (utc < 0 || utc > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(utc);
}

void KeepRemoteClock(TMailerThread& line, uint32_t utc) {
    // A difference is kept rather than a time, as it still holds when the password check comes
    // later. It is positive when the remote is ahead.
    line.Session().Remote.RemoteClockOffset = static_cast<int64_t>(utc) - static_cast<int64_t>(UnixTimeUtc());
}

void ApplyRemoteClock(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    TRemoteData& r = s.Remote;
    // ClockChecked is set only after these tests and the address test pass, so a call that comes
    // too early does not use up the session's one attempt.
    if (r.ClockChecked || !r.Protected || !r.RemoteClockOffset) return;
    const TFidoAddress synch = MemVorIni()->Synch;
    // 0:0/0 is the unset value: no remote is the Synch node then.
    if (synch == TFidoAddress{} || !r.MainAddrKnown || s.RemoteMainAddr != synch) return;
    r.ClockChecked = true;
    const std::string synchText = FidoAddrStr(synch);
    const int64_t difference = *r.RemoteClockOffset;
    line.Logf(4, "Time difference is %d seconds", difference);
    // Whole minutes are compared, and reaching the limit is already too much: with a limit of 10,
    // 599 seconds give 9 and pass, 600 give 10 and fail. A limit of 0 refuses every difference,
    // zero included.
    if (std::llabs(difference) / 60 >= MemVorIni()->MaxTimeDiff) {
        line.Log(4, "Time difference with " + synchText + " too big, synchronization failed");
        return;
    }
    if (difference == 0) {
        line.Log(4, "Synchronization is not necessary");
        return;
    }
    // The current time is read again, so the seconds passed since the remote sent its clock are
    // counted in.
    const auto target = static_cast<uint32_t>(static_cast<int64_t>(UnixTimeUtc()) + difference);
    if (Setter()(target))
        line.Log(4, "Local time was synchronized with " + synchText);
    else
        line.Log(3, "Local time was NOT synchronized with " + synchText + " (the clock could not be set)");
}
