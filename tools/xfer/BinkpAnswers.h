#pragma once
// The harness's answers to BinkP's questions, taken from the command line: our addresses, the
// password and link key of the one remote, the checks of the remote's addresses and password.

#include <optional>
#include <string>

#include "protocols/Protocol.h"
#include "tools/xfer/XferOptions.h"

class TXferLog;

// The 8 key bytes of a --link-key of 16 hexadecimal digits; nullopt for any other text.
[[nodiscard]] std::optional<std::string> ParseLinkKey(const std::string& hex);

// True when the event was a BinkP question or report handled here; the rest are logged as for
// every protocol.
bool AnswerBinkpEvent(const TXferOptions& options, TXferLog& log, TBaseProtocol& protocol,
                      TProtocolEvent event);
