#pragma once
// Stream scanners: regular expressions that a line runs over what the modem or the remote sends,
// to reformat it into the log, to cancel the session, to start a program or to move a login
// script on. Each keeps the place in the scan buffer where its next search starts.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/modem/StreamScanners.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/Pcre.h"

class TMailerThread;

class TReStreamScanner {
public:
    explicit TReStreamScanner(std::string_view pattern);
    virtual ~TReStreamScanner() = default;
    TReStreamScanner(const TReStreamScanner&) = delete;
    TReStreamScanner& operator=(const TReStreamScanner&) = delete;

    // One search from the position; a match moves the position behind it and runs OnMatch. An
    // expression that matches the empty string there moves on by one character instead, so that
    // it does not fire at every read. Raises the expression's error when it did not compile.
    bool Scan(std::string_view text);
    // The scan buffer lost its first n characters.
    void Shift(int32_t n);
    void Reset() { Shift(ResetShift); }
    int32_t Position() const { return position_; }

    static constexpr int32_t ResetShift = 0x7FFFFFFE;

protected:
    // The scanner's expression, locked, just after its match.
    virtual void OnMatch(TPcre& match) = 0;

private:
    int32_t position_ = 1;
    std::shared_ptr<TPcre> expression_;
};

using TScannerList = std::vector<std::unique_ptr<TReStreamScanner>>;

// The format with each "$" and digits replaced by that group of the match; inserted text is not
// searched again.
std::string SubstituteGroups(std::string_view format, const TPcre& match);

// Reformats a matched text into the log.
class TResponseFormatHolder : public TReStreamScanner {
public:
    TResponseFormatHolder(std::string_view pattern, std::string format, TMailerThread& line)
        : TReStreamScanner(pattern), format_(std::move(format)), line_(line) {}

protected:
    void OnMatch(TPcre& match) override;

private:
    std::string format_;
    TMailerThread& line_;
};

// Cancels the session.
class TReWdResetHolder : public TReStreamScanner {
public:
    TReWdResetHolder(std::string_view pattern, TMailerThread& line)
        : TReStreamScanner(pattern), line_(line) {}

protected:
    void OnMatch(TPcre& match) override;

private:
    TMailerThread& line_;
};

// Queues the watchdog action of its command.
class TReWdExtAppHolder : public TReStreamScanner {
public:
    TReWdExtAppHolder(std::string_view pattern, std::string command, TMailerThread& line)
        : TReStreamScanner(pattern), command_(std::move(command)), line_(line) {}

protected:
    void OnMatch(TPcre& match) override;

private:
    std::string command_;
    TMailerThread& line_;
};

// Moves the login script on to its matched step.
class TReLoginHolder : public TReStreamScanner {
public:
    TReLoginHolder(std::string_view pattern, TMailerThread& line) : TReStreamScanner(pattern), line_(line) {}

protected:
    void OnMatch(TPcre& match) override;

private:
    TMailerThread& line_;
};

// The scan buffer and the scanner lists of a session.
struct TStreamScanners {
    // Received text; past ScanBufferLimit characters only the last ScanBufferKeep stay.
    std::string Buffer;
    TScannerList ResponseFormat;
    TScannerList InputFormat;
    TScannerList WatchdogReset;
    TScannerList WatchdogExtApp;
    // Filled by the login script of the handshake.
    TScannerList LoginExpect;

    static constexpr size_t ScanBufferLimit = 5000;
    static constexpr size_t ScanBufferKeep = 4000;

    // Appends received text and runs the input-format, watchdog and login lists over the buffer,
    // each scanner once.
    void Received(std::string_view text);
    // Empties the buffer and the four lists of the events; the login list stays with the
    // handshake that filled it.
    void ClearForRebuild();
};
