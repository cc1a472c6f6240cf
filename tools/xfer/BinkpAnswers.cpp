/*
 * Answers what a BinkP session asks through its events, either by overwriting the protocol's
 * EventText with the reply or by writing a log line. AnswerBinkpEvent is the way in; it passes the
 * remote's address list and password to two checks that compare them with the command line
 * options. An empty result from either check is the accepting answer, while a refusal also sets
 * ChecksFailed on the log.
 */
#include "tools/xfer/BinkpAnswers.h"

#include "core/crypto/HmacMd5.h"
#include "core/ftn/FidoAddress.h"
#include "core/text/StrUtil.h"
#include "protocols/RemoteText.h"
#include "protocols/binkp/BinkpFileLine.h"
#include "tools/xfer/XferLog.h"

namespace {

constexpr std::string_view CramPrefix = "CRAM-MD5-";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits make one byte, high half first: "4a" gives 4 * 16 + 10 = 74. An odd length or a
// character that is no hexadecimal digit gives nullopt, but empty text gives an empty string, so a
// caller that needs bytes has to test for that as well.
std::optional<std::string> HexBytes(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::string CheckAddresses(const TXferOptions& o, TXferLog& log, const std::string& list) {
    // Only the log gets the escaped copy; the words compared below come from the raw list.
    std::string shown = EscapeRemoteText(list);
    if (o.Remote.empty()) {
        log.Line("Remote addresses " + shown + " (no address expected)");
        return {};
    }
    auto expected = ParseFidoAddr(o.Remote);
    for (std::string_view word : BinkpWords(list)) {
        auto got = ParseFidoAddr(word);
        // One match anywhere in the list is enough. If o.Remote itself does not parse, nothing can
        // match and the list is refused.
        if (expected && got && *expected == *got) {
            log.Line("Remote addresses " + shown + " include the one expected");
            return {};
        }
    }
    log.Line("Remote addresses " + shown + " lack the expected " + o.Remote);
    log.ChecksFailed = true;
    return std::string(1, CheckRefused);
}

// The answerer's check of an M_PWD: the text is our challenge, a blank and what the remote sent.
// No password reaches the log.
std::string CheckPassword(const TXferOptions& o, TXferLog& log, const std::string& text) {
    // "0a1b secret" splits into the challenge "0a1b" and the presented "secret". Without a blank
    // the whole text counts as presented and the challenge stays empty, which the CRAM branch
    // refuses.
    size_t blank = text.find(' ');
    std::string challenge = blank == std::string::npos ? std::string() : text.substr(0, blank);
    std::string presented = blank == std::string::npos ? text : text.substr(blank + 1);
    if (o.Password.empty()) {
        log.Line("Non-password session");
        return {};
    }
    // Text that starts with the prefix is judged as a digest only and never falls through to the
    // plain comparison.
    if (UpperCase(presented.substr(0, CramPrefix.size())) == CramPrefix) {
        auto challengeBytes = HexBytes(challenge);
        // The digest is keyed with the password and taken over the decoded challenge bytes, not
        // their hexadecimal text. A challenge that is empty or does not decode goes straight to
        // the refusal.
        if (challengeBytes && !challengeBytes->empty()) {
            std::string expected =
                HmacMd5Hex(o.Password.data(), static_cast<int>(o.Password.size()), challengeBytes->data(),
                           static_cast<int>(challengeBytes->size()));
            if (UpperCase(expected) == UpperCase(presented.substr(CramPrefix.size()))) {
                log.Line("Password-protected session (auth=CRAM-MD5)");
                return {};
            }
        }
        log.Line("Remote presented an invalid password (auth=CRAM-MD5)");
    } else if (UpperCase(presented) == UpperCase(o.Password)) {
        log.Line("Password-protected session (auth=plain)");
        return {};
    } else {
        log.Line("Remote presented a wrong password (auth=plain)");
    }
    log.ChecksFailed = true;
    return BadPasswordAnswer;
}

} // namespace

std::optional<std::string> ParseLinkKey(const std::string& hex) {
    if (hex.size() != 16) return std::nullopt;
    return HexBytes(hex);
}

bool AnswerBinkpEvent(const TXferOptions& o, TXferLog& log, TBaseProtocol& p, TProtocolEvent event) {
    switch (event) {
    case TProtocolEvent::OurAddresses:
        p.EventText = o.Addresses;
        return true;
    case TProtocolEvent::CalledNodePassword:
        p.EventText = " " + (o.Password.empty() ? "-" : o.Password);
        return true;
    case TProtocolEvent::LinkKeyOfRemote:
    case TProtocolEvent::SessionKey:
        p.EventText = ParseLinkKey(o.LinkKey).value_or(std::string());
        return true;
    case TProtocolEvent::FreqState:
        p.EventText = "b";
        return true;
    case TProtocolEvent::RemoteNul:
        // Padding lines carry nothing.
        if (p.EventText.rfind("| ", 0) != 0) log.Line("Remote: " + EscapeRemoteText(p.EventText));
        return true;
    case TProtocolEvent::CheckAddressList:
        // EventText is both question and answer here: the list is read from it, then the verdict
        // replaces it.
        p.EventText = CheckAddresses(o, log, p.EventText);
        return true;
    case TProtocolEvent::CheckPassword:
        p.EventText = CheckPassword(o, log, p.EventText);
        return true;
    case TProtocolEvent::CramUsed:
        log.Line("Password sent as CRAM-MD5");
        return true;
    case TProtocolEvent::InvalidKeyChecksum:
        log.Line("Invalid remote encryption key checksum");
        return true;
    default:
        // False sends the event on to the caller's own switch in TXferLog::LogFile.
        return false;
    }
}
