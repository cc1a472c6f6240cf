/*
 * Handles the protocol's events: check events are answered through EventText, where empty text
 * accepts, and the others become log lines. LogFile offers a BinkP event to AnswerBinkpEvent first
 * and handles here what that declines, as well as the events of other protocols. Everything logged
 * goes through Line.
 */
#include "tools/xfer/XferLog.h"

#include "tools/xfer/BinkpAnswers.h"

#include "core/ftn/FidoAddress.h"
#include "core/io/LogFile.h"
#include "core/text/StrUtil.h"
#include "protocols/Protocol.h"
#include "protocols/RemoteText.h"

// The options are held by reference, so they must outlive this object.
TXferLog::TXferLog(const TXferOptions& options) : options_(options) {
    SetKeepLogFilesOpen(true);
}

void TXferLog::Line(const std::string& text) {
    if (options_.LogFile.empty()) return;
    // The file is opened by the first line written and the handle kept. When opening fails that
    // line is lost, and the next call tries again.
    if (!handle_ && !OpenLogFile(options_.LogFile, handle_)) return;
    WriteLogLine(text, handle_);
}

std::string TXferLog::CheckAddress(const std::string& address) {
    if (options_.Remote.empty()) {
        Line("Remote address " + address + " (no address expected)");
        return {};
    }
    auto expected = ParseFidoAddr(options_.Remote);
    auto got = ParseFidoAddr(address);
    // An address that does not parse, on either side, counts as a mismatch and is refused.
    if (expected && got && *expected == *got) {
        Line("Remote address " + address + " is the one expected");
        return {};
    }
    Line("Remote address " + address + " is not the expected " + options_.Remote +
         ": the session is unprotected");
    ChecksFailed = true;
    return std::string(1, CheckRefused);
}

std::string TXferLog::CheckPassword(const std::string& password) {
    if (options_.Password.empty()) {
        Line("No packet password expected: the session is unprotected");
        return {};
    }
    // Packet passwords are compared as the tossers compare them: without case.
    if (UpperCase(password) == UpperCase(options_.Password)) {
        Line("Packet password accepted");
        return {};
    }
    Line("Packet password refused: the session is unprotected");
    ChecksFailed = true;
    return BadPasswordAnswer;
}

void TXferLog::LogFile(TBaseProtocol& protocol, TProtocolEvent event) {
    // This must precede the switch: BinkP's CheckPassword text holds the challenge as well as the
    // password, which the plain comparison below would not split.
    if (protocol.Id == TProtocolId::BinkP && AnswerBinkpEvent(options_, *this, protocol, event)) return;
    switch (event) {
    case TProtocolEvent::RemoteProgram:
        Line("Remote program: " + EscapeRemoteText(protocol.EventText));
        break;
    case TProtocolEvent::RemoteProduct:
        Line("Remote product code " + EscapeRemoteText(protocol.EventText));
        break;
    case TProtocolEvent::CheckRemoteAddress:
        // The text is escaped before the check because CheckAddress writes it to the log as it
        // gets it.
        protocol.EventText = CheckAddress(EscapeRemoteText(protocol.EventText));
        break;
    case TProtocolEvent::PacketPassword:
    case TProtocolEvent::CheckPassword:
        protocol.EventText = CheckPassword(protocol.EventText);
        break;
    default: {
        // Events without a text of their own leave no line.
        std::string text = ProtocolEventLogText(protocol, event);
        if (!text.empty()) Line(text);
        break;
    }
    }
}
