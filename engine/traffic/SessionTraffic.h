#pragma once
// The file traffic of one mail session: the answers to a transfer protocol's questions of what
// to send next and whether to take a file, what becomes of a file sent or received, the
// minimum-speed guard and the protocol's log events. Made afresh with every session and used
// on the line's thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/coll/StringColl.h"
#include "engine/outbound/OutItems.h"
#include "engine/traffic/TrafficHost.h"
#include "protocols/Protocol.h"
#include "protocols/ProtocolEvents.h"

class TBWZRec;
class TOutFileInfoCache;

// Stream kinds of the batch that the traffic sets.
constexpr uint8_t StreamNewPartial = 3;
constexpr uint8_t StreamResumedPartial = 4;
constexpr uint8_t StreamRequestInMemory = 5;
constexpr uint8_t StreamRemoteInfoInMemory = 6;

// A ".REQ" larger than this is refused.
constexpr uint32_t MaxRequestFileSize = 65536;
// An unfinished receive is kept for resuming only past this many bytes.
constexpr uint32_t MinPartialKeep = 16383;

// What the handshakes set for the traffic.
struct TTrafficRemote {
    uint16_t Flags = 0;
    bool Secure = false;
    // The handshake's one-shot wish for a dummy packet when nothing is to be sent.
    bool DummyWanted = false;
    // FTS-0001 remote information is required before anything else.
    bool Fts1InfoRequired = false;
    // Our addresses as presented, the first being the one the dummy packet comes from.
    std::string OurAddrText;
    std::string Password;
};

// The masks a file sent in an incoming session must match and must not match.
struct TTransmitRestrictions {
    bool Active = false;
    std::optional<std::string> RequiredText;
    std::optional<std::string> ForbiddenText;
    std::vector<std::string> Required;
    std::vector<std::string> Forbidden;
};

class TSessionTraffic : public TProtocolEvents {
public:
    explicit TSessionTraffic(TTrafficHost& host);
    // A file still being received goes back to the store as it stands.
    ~TSessionTraffic() override;
    TSessionTraffic(const TSessionTraffic&) = delete;
    TSessionTraffic& operator=(const TSessionTraffic&) = delete;

    // Starts the protocol with the four callbacks of this session.
    void StartProtocol(TBaseProtocol& protocol);

    void BuildOutgoingSet(TBaseProtocol* protocol);
    void GetNextFile(TBaseProtocol& protocol);
    void FinishSend(TBaseProtocol& protocol, TSendDisposition result);
    TAcceptAnswer AcceptFile(TBaseProtocol& protocol);
    void FinishRece(TBaseProtocol& protocol, TReceiveDisposition result);
    // Session end: the post-processors of the files whose immediate ones did not run.
    void RunDeferredPostProcessors();
    // Before each wait of the line while a protocol runs.
    void CheckCPS(TBaseProtocol& protocol);
    void LogFile(TBaseProtocol& protocol, TProtocolEvent event) override;

    TTrafficRemote Remote;
    // The handler of the identity events (keys, addresses, passwords, M_NUL lines); nil: not
    // answered.
    TProtocolEvents* Identity = nullptr;

    TOutFileColl SendQueue;
    TOutFileColl DoneList;
    // Upper-cased paths that could not be opened: never offered again this session.
    TStringColl FailedNames;

    uint32_t MailBytes = 0;
    uint32_t FileBytes = 0;
    uint32_t FilesReceived = 0;
    uint32_t FilesSent = 0;
    uint64_t BytesReceived = 0;
    uint64_t BytesSent = 0;

    bool RequestsAcceptable = false;
    bool RequestsRefused = false;
    bool RequestHandled = false;
    // Given to the flow-list clean-up at session end.
    bool DeleteRequestAtEnd = false;
    // The remote's program name (agent text of the access log) and product code.
    std::string RemoteMailer;
    std::string RemoteProduct;
    bool SessionFailed = false;
    // Files stay for the remote that this session did not send: the poll is not done.
    bool FilesLeft = false;
    bool CpsHit = false;
    // The names placed whose immediate post-processors did not run.
    std::vector<std::string> DeferredNames;

private:
    TTrafficHost& host_;
    bool summaryLogged_ = false;
    bool remoteBatchEnded_ = false;
    bool requestAnswersOffered_ = false;
    TBWZRec* entry_ = nullptr;
    // Where the file being received is placed when complete (for the log).
    std::string receiveTarget_;

    // The request-state letter when the remote announced no request.
    std::string UnannouncedFreqState();
    void MoveToDone(int64_t index, bool filesLeft);
    // pass: the directories' names for the look-ups of one building of the outgoing set.
    void CollectFor(const TFidoAddress& addr, bool primary, int32_t code, bool holdAllowed,
                    const TTransmitRestrictions& restrictions, const TOutFileInfoCache& pass);
    bool CheckItem(TOutFile& item, bool primary, const TTransmitRestrictions& restrictions);
    void SendDummyPacket(TBatch& tx);
    std::string CpsText(const TBatch& batch, uint32_t bytes) const;
    TAcceptAnswer Decide(TBatch& rx);
    TAcceptAnswer DecideStore(TBatch& rx, const std::string& name);
    void DropEntry();
    void PlaceReceived(TBWZRec& entry, const std::string& cps);
};

// The masks of a blank-separated list after the shorthands.
std::vector<std::string> FileMaskList(const std::string& text);
// The first mask the name matches; empty when none.
std::string MatchingMask(const std::string& name, const std::vector<std::string>& masks);
