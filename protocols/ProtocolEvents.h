#pragma once
// What a protocol reports to or asks of the engine. Every protocol calls one interface; the line
// log implements it and the transfer harness has its own. Questions and answers travel in the
// protocol's EventText.

#include <cstdint>
#include <string>

class TBaseProtocol;

enum class TProtocolEvent : uint8_t {
    BadPacket = 1,
    BadEof = 2,
    BlockCrcError = 3,
    TransmittingFrom = 4,
    ResendingFrom = 5,
    SendEndOfBatch = 6,
    ReceiveEndOfBatch = 7,
    TransferComplete = 8,
    InvalidKeyChecksum = 9,
    LinkKeyOfRemote = 10,
    SessionKey = 11,
    FreqState = 12,
    OurAddresses = 13,
    CalledNodePassword = 14,
    RemoteNul = 15,
    RemoteError = 16,
    UnrecognisedFrame = 17,
    CheckPassword = 18,
    CheckAddressList = 19,
    DetailLevel3 = 20,
    CramUsed = 21,
    DetailLevel16 = 22,
    DetailLevel18 = 24,
    ProtocolTimeout = 25,
    NakReceived = 26,
    InvalidBlockHeader = 27,
    RemoteProgram = 28,
    CheckRemoteAddress = 29,
    RemoteProduct = 30,
    PacketPassword = 31,
};

// The answers of the address and password checks that mean "not accepted".
constexpr char CheckRefused = '\x01';
constexpr char CheckBadPassword = '\x03';
constexpr char CheckAllAkasBusy = '\x04';
constexpr const char* BadPasswordAnswer = "BAD_PASSWORD";

class TProtocolEvents {
public:
    virtual ~TProtocolEvents() = default;
    virtual void LogFile(TBaseProtocol& protocol, TProtocolEvent event) = 0;
};

// The log line of an event that has one ("Block CRC error", "Err: " and the remote's text, ...),
// remote text escaped; empty for the questions and the events the engine only records.
[[nodiscard]] std::string ProtocolEventLogText(const TBaseProtocol& protocol, TProtocolEvent event);

// An answer of event 18 or 31 that refuses the password.
[[nodiscard]] bool PasswordAnswerRefuses(const std::string& answer);
