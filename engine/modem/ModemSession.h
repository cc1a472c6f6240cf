#pragma once
// The modem side of a line's session: what the modem sent and nobody consumed yet, the last
// response and command, the counters of init, rings and dialling, the modem record in use and the
// stream scanners. It lives in the session data, so every msInit starts it afresh.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/modem/ModemSession.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/threads/Ticks.h"
#include "engine/modem/StreamScanners.h"

class TModemRec;

// Text received from the port and not yet consumed, with its upper-case copy kept alongside so
// that a response search does not upper-case the whole text again at every step. Bounded: text
// streamed while nothing consumes it (junk during a handshake) keeps only its newest part, which
// still holds a whole EMSI packet.
class TResponseBuffer {
public:
    // The longest EMSI packet ("**EMSI_DAT", four hex digits of length, up to 0xFFFF bytes of
    // data, the CRC and CR) with room to spare.
    static constexpr size_t Keep = 0x10000 + 64;
    // Trimmed back to Keep only past this, so that a full buffer is not moved at every read.
    static constexpr size_t Limit = 2 * Keep;

    const std::string& Text() const { return text_; }
    const std::string& Upper() const { return upper_; }
    bool Empty() const { return text_.empty(); }
    size_t Size() const { return text_.size(); }

    void Append(std::string_view text);
    // Deletes the first n characters.
    void Erase(size_t n);
    void Clear();
    // CR LF and lone CR become LF.
    void NormaliseLineEnds();

private:
    std::string text_;
    std::string upper_;
};

struct TModemSessionData {
    TModemSessionData();
    ~TModemSessionData();
    TModemSessionData(const TModemSessionData&) = delete;
    TModemSessionData& operator=(const TModemSessionData&) = delete;

    TResponseBuffer Responses;
    std::string LastResponse;
    // As given, with its control characters.
    std::string LastCommand;
    std::string LastInitString;

    // The modem record in use and the timer of its refresh.
    std::unique_ptr<TModemRec> Modem;
    TickTimer RefreshTimer;
    // Input arrived since the last refresh: the scanners are kept as they are.
    bool InputSinceRefresh = false;
    TStreamScanners Scanners;

    int32_t RingsRequired = 0;
    int32_t RingsCounted = 0;
    int32_t RingingCount = 0;
    int32_t RetryCount = 0;
    int32_t CarrierHighCount = 0;
    int32_t RestoreAttempts = 0;

    bool OkLogged = false;
    bool InitLogged = false;
    bool InfoPending = false;
    bool HangupDone = false;
    bool HangupSent = false;
    // The connect response was matched by a regular expression.
    bool ConnectMatched = false;
    bool ConnectSpeedRead = false;
    bool HstConnection = false;
    bool FaxConnection = false;
    // Set while the answer and the info commands are sent: matched responses go through the
    // response-format scanners or into the log.
    bool LogThroughScanners = false;
    bool Connected = false;
    bool SessionCompleted = false;
};
