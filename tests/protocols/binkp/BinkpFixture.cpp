/*
 * Runs a BinkP protocol object on its own thread at one end of a socket pair, while the test
 * thread plays the other end frame by frame. The protocol's questions are answered from plain
 * fields, its files come from ToSend, and what it reports lands in containers the test inspects.
 * The recorded events have a lock; the results and received files have none, so read those after
 * WaitDone returned true. The peer keeps each whole frame in Seen and the raw bytes in Wire, so a
 * check can look back at what was already read.
 */
#include "tests/protocols/binkp/BinkpFixture.h"

#include <poll.h>
#include <unistd.h>

#include "core/io/MemStreams.h"
#include "protocols/ProtocolLoop.h"
#include "tests/support/WaitFor.h"

// The incoming text is copied first, because an answer replaces EventText in place. The record
// joins that copy with the log text made after the answer, so a search finds both.
void TBinkpTestEvents::LogFile(TBaseProtocol& protocol, TProtocolEvent event) {
    std::string text = protocol.EventText;
    switch (event) {
    case TProtocolEvent::OurAddresses:
        protocol.EventText = Addresses;
        break;
    case TProtocolEvent::CalledNodePassword:
        protocol.EventText = CalledPassword;
        break;
    case TProtocolEvent::CheckPassword:
        protocol.EventText = PasswordAnswer;
        break;
    case TProtocolEvent::CheckAddressList:
        protocol.EventText = AddressAnswer;
        break;
    case TProtocolEvent::LinkKeyOfRemote:
    case TProtocolEvent::SessionKey:
        protocol.EventText = Key;
        break;
    case TProtocolEvent::FreqState:
        protocol.EventText = "b";
        break;
    default:
        break;
    }
    // Taken after the answer is in place: the lock covers just the list, which the test thread may
    // read while the protocol runs.
    std::lock_guard guard(lock_);
    events_.emplace_back(event, text + "|" + ProtocolEventLogText(protocol, event));
}

// Returns a copy, so callers walk it without the lock while new events arrive. The mutex is not
// recursive: do not call this with it held.
std::vector<std::pair<TProtocolEvent, std::string>> TBinkpTestEvents::Snapshot() {
    std::lock_guard guard(lock_);
    return events_;
}

std::string TBinkpTestEvents::AllText() {
    std::string all;
    for (const auto& [event, text] : Snapshot())
        all += std::to_string(static_cast<int>(event)) + ":" + text + "\n";
    return all;
}

bool TBinkpTestEvents::Has(TProtocolEvent event) {
    for (const auto& [e, text] : Snapshot())
        if (e == event) return true;
    return false;
}

// Line is declared before Protocol, so it exists before CreateBinkP takes the port and is
// destroyed after the protocol.
TBinkpUnderTest::TBinkpUnderTest(bool originator, TSocketPairPort line) : Line(std::move(line)) {
    Protocol = CreateBinkP(*Line.Port);
    Protocol->Originator = originator;
    Protocol->ProtocolTimeout = 20;
    Protocol->LogFile = &Events;
    Protocol->StationLines = {"Test station", "", "Sysop", "Here", "-Unpublished-", "BINKP"};
    Line.Port->SetCarrier(true);
}

// Raising stop_ before the join lets a pass still running end through its callback. A std::thread
// destroyed while joinable would terminate the program; one that was not started is skipped.
TBinkpUnderTest::~TBinkpUnderTest() {
    stop_ = true;
    if (runner_.joinable()) runner_.join();
}

// Call once: assigning to runner_ while it is joinable terminates. The callbacks hold this, which
// the join in the destructor keeps valid for the thread.
void TBinkpUnderTest::Start() {
    auto accept = [this](TBaseProtocol& p) {
        if (AcceptAnswer == TAcceptAnswer::Accept) p.RxBatch->Stream = MakeStream(p.RxBatch->FileName, "");
        return AcceptAnswer;
    };
    auto finishReceive = [this](TBaseProtocol& p, TReceiveDisposition d) {
        auto* stream = dynamic_cast<TxMemoryStream*>(p.RxBatch->Stream.get());
        // Set inside the callback so the protocol can see it on return and choose its answer to
        // the sender.
        if (d == TReceiveDisposition::Complete && !KeepReceived) p.ReceivedFileNotKept = true;
        // The contents must be copied out before the stream is dropped below. A stream of another
        // type gives a null cast: the file is then in ReceiveResults but not in Received.
        if (d == TReceiveDisposition::Complete && stream && KeepReceived)
            Received[p.RxBatch->FileName] = std::string(reinterpret_cast<const char*>(stream->Data()),
                                                        static_cast<size_t>(stream->Size()));
        ReceiveResults.emplace_back(p.RxBatch->FileName, d);
        p.RxBatch->Stream.reset();
    };
    auto getNext = [this](TBaseProtocol& p) {
        // With ToSend used up, the batch is left without a new stream.
        if (next_ >= ToSend.size()) return;
        const TMemFile& file = ToSend[next_++];
        p.TxBatch->Stream = MakeStream(file.Name, file.Data);
        (void)p.TxBatch->SetFileName(file.Name);
        p.TxBatch->Size = static_cast<uint32_t>(file.Data.size());
        p.TxBatch->FileTime = file.Time;
    };
    auto finishSend = [this](TBaseProtocol& p, TSendDisposition d) {
        SendResults.emplace_back(p.TxBatch->FileName, d);
        p.TxBatch->Stream.reset();
    };
    Protocol->Start(accept, finishReceive, getNext, finishSend);
    runner_ = std::thread([this] {
        RunProtocolPass(*Protocol, 50, [this] { return stop_.load(); });
        // The port goes before done_ is set, so a test that saw WaitDone succeed finds it closed.
        if (ClosePortAtEnd) Line.Port.reset();
        // Set last: by then the callbacks have run, and their results can be read from the test
        // thread.
        done_ = true;
    });
}

bool TBinkpUnderTest::WaitDone(std::chrono::milliseconds bound) {
    return WaitUntil([this] { return done_.load(); }, bound);
}

void TScriptedBinkpPeer::SendBytes(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        // A write may take only part of the bytes, so it goes on from there. An error ends it
        // silently; the test notices by the answer that fails to come.
        ssize_t n = ::write(fd_, bytes.data() + at, bytes.size() - at);
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

void TScriptedBinkpPeer::Send(TBinkpCmd command, std::string_view argument) {
    SendBytes(MakeBinkpCommand(command, argument));
}

// The length goes high byte first with the top bit clear: 300 bytes give 01 2C. Keep data to 32767
// bytes, the most 15 bits can state.
void TScriptedBinkpPeer::SendData(std::string_view data) {
    std::string frame;
    frame += static_cast<char>((data.size() >> 8) & 0x7F);
    frame += static_cast<char>(data.size() & 0xFF);
    frame += data;
    SendBytes(frame);
}

// The deadline is a point in time, so all partial reads share it. A count of 0 succeeds at once,
// as an empty data frame needs.
bool TScriptedBinkpPeer::ReadBytes(size_t count, std::string& out,
                                   std::chrono::steady_clock::time_point deadline) {
    out.clear();
    while (out.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
        char buf[4096];
        // Capped at what is missing, so the next frame's bytes stay in the socket.
        ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - out.size()));
        if (n <= 0) return false;
        out.append(buf, static_cast<size_t>(n));
    }
    Wire += out;
    return true;
}

std::optional<TPeerFrame> TScriptedBinkpPeer::Read(std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    std::string header, body;
    if (!ReadBytes(2, header, deadline)) return std::nullopt;
    auto high = static_cast<uint8_t>(header[0]);
    size_t length = static_cast<size_t>(((high & 0x7F) << 8) | static_cast<uint8_t>(header[1]));
    if (!ReadBytes(length, body, deadline)) return std::nullopt;
    TPeerFrame frame;
    frame.IsCommand = high >= 0x80;
    if (frame.IsCommand && !body.empty()) {
        frame.Command = static_cast<uint8_t>(body[0]);
        std::string argument = body.substr(1);
        // Without a NUL, find gives npos and the whole argument is kept.
        frame.Body = argument.substr(0, argument.find('\0'));
    } else {
        frame.Body = body;
    }
    Seen.push_back(frame);
    return frame;
}

std::optional<TPeerFrame> TScriptedBinkpPeer::ReadUntil(TBinkpCmd command, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        // Passes on only the time left, so a stream of other frames cannot stretch the bound.
        // Those frames stay in Seen.
        auto frame = Read(left);
        if (!frame) return std::nullopt;
        if (frame->IsCommand && frame->Command == static_cast<uint8_t>(command)) return frame;
    }
}

// "0123" gives the two bytes 01 23. An odd last digit is dropped.
std::string KeyBytes(std::string_view hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

// The length counts the command byte too: "ab" gives 80 03, the command, then the text.
std::string Frame(TBinkpCmd command, std::string_view argument) {
    const size_t length = argument.size() + 1;
    std::string frame{static_cast<char>(0x80 | (length >> 8)), static_cast<char>(length & 0xFF),
                      static_cast<char>(command)};
    return frame.append(argument);
}

bool Saw(const TScriptedBinkpPeer& peer, TBinkpCmd command) {
    for (const auto& f : peer.Seen)
        if (f.IsCommand && f.Command == static_cast<uint8_t>(command)) return true;
    return false;
}

bool SawOrComes(TScriptedBinkpPeer& peer, TBinkpCmd command) {
    // Seen is asked first, since ReadUntil looks at new frames only and would wait out its bound
    // for one already read.
    return Saw(peer, command) || peer.ReadUntil(command).has_value();
}

bool HasErrStarting(const TScriptedBinkpPeer& peer, const std::string& prefix) {
    for (const auto& f : peer.Seen)
        if (f.IsCommand && f.Command == static_cast<uint8_t>(TBinkpCmd::M_ERR) &&
            f.Body.rfind(prefix, 0) == 0)
            return true;
    return false;
}
