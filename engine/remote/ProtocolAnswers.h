#pragma once
// The line's answers to the questions of the BinkP session and the FTS-0001 receiver: our
// addresses, the passwords both ways, the link key, the checks of the remote's addresses and
// password, and its M_NUL lines.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/remote/ProtocolAnswers.h is private to the engine; include engine/Mailer.h"
#endif

#include <string>
#include <string_view>

#include "protocols/Protocol.h"

class TMailerThread;

// True when the event was a question or a report about the remote, answered in the protocol's
// event text; the other events (the file traffic's) are left to the caller.
bool AnswerProtocolEvent(TMailerThread& line, TBaseProtocol& protocol, TProtocolEvent event);

// One M_NUL line of the remote.
void HandleRemoteNul(TMailerThread& line, std::string_view text);

// Event 18 as the answering side: the text is our challenge in hex, a blank and what the remote
// sent; the answer goes into the protocol's event text.
void CheckPresentedPassword(TMailerThread& line, TBaseProtocol& protocol);

// The events object a line gives its protocol: the answers above, every other event to the line
// log.
class TLineProtocolAnswers : public TProtocolEvents {
public:
    explicit TLineProtocolAnswers(TMailerThread& line) : line_(line) {}
    void LogFile(TBaseProtocol& protocol, TProtocolEvent event) override;

private:
    TMailerThread& line_;
};

// The line's answers for the session's protocol (its LogFile), made with the session data.
TProtocolEvents& LineProtocolAnswers(TMailerThread& line);
