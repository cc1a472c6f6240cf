/*
 * Runs a protocol on memory streams through the four callbacks it is started with, and records
 * their calls for the test to compare. Fill ToSend, SizeOf, Answer and MakeStream as needed, call
 * Start once, then call Step until it returns true. A batch gets its stream in accept or getNext
 * and loses it in the matching finish callback.
 */
#pragma once
// One Hydra under test with its files in memory: what it is to send, what it was offered, what it
// received and how each sent file ended.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/io/MemStreams.h"
#include "core/text/TimeUtil.h"
#include "lines/DescriptorPort.h"
#include "platform/UniqueFd.h"
#include "protocols/Hydra.h"
#include "tests/core/FailingStream.h"
#include "tests/protocols/Fts1Fixture.h"

struct THydraSide {
    explicit THydraSide(plat::UniqueFd fd, uint8_t option = 0)
        : THydraSide(std::make_unique<TDescriptorPort>(std::move(fd)), option) {}
    THydraSide(std::unique_ptr<TDescriptorPort> port, uint8_t option)
        : Port(std::move(port)), Protocol(CreateHydra(*Port, option)) {
        Protocol->LogFile = &Events;
        Protocol->LineSpeed = 115200;
    }

    void Start() {
        // The callbacks capture this, so the object must not move once started; the tests hold it
        // by pointer.
        auto accept = [this](TBaseProtocol& p) {
            Offered.push_back(p.RxBatch->FileName);
            TAcceptAnswer answer = Answer ? Answer(*p.RxBatch) : TAcceptAnswer::Accept;
            if (answer != TAcceptAnswer::Accept) return answer;
            p.RxBatch->Stream = MakeStream(p.RxBatch->FileName, "");
            p.RxBatch->StartTime = UnixTimeUtc();
            return TAcceptAnswer::Accept;
        };
        auto finishReceive = [this](TBaseProtocol& p, TReceiveDisposition d) {
            // The cast to a reference throws if MakeStream gave something other than a memory
            // stream. The data is copied out before the reset below destroys the stream.
            auto& stream = dynamic_cast<TxMemoryStream&>(*p.RxBatch->Stream);
            std::string data(reinterpret_cast<const char*>(stream.Data()),
                             static_cast<size_t>(stream.Size()));
            ReceivedAs.emplace_back(p.RxBatch->FileName, d);
            // The maps keep one entry a name, so a second file of that name replaces the first;
            // ReceivedAs keeps both.
            if (d == TReceiveDisposition::Complete)
                Received[p.RxBatch->FileName] = data;
            else
                Unfinished[p.RxBatch->FileName] = data;
            p.RxBatch->Stream.reset();
            p.RxBatch->Clear();
        };
        auto getNext = [this](TBaseProtocol& p) {
            // A batch left untouched tells the protocol that nothing more is to be sent.
            if (next_ >= ToSend.size()) return;
            const auto& [name, data] = ToSend[next_++];
            TBatch& tx = *p.TxBatch;
            (void)tx.SetFileName(name);
            auto claimed = SizeOf.find(name);
            tx.Size = claimed != SizeOf.end() ? claimed->second : static_cast<uint32_t>(data.size());
            tx.FileTime = 0x5A000000;
            tx.StartTime = UnixTimeUtc();
            tx.Stream = MakeStream(name, data);
        };
        auto finishSend = [this](TBaseProtocol& p, TSendDisposition d) {
            Sent.emplace_back(p.TxBatch->FileName, d);
            p.TxBatch->Stream.reset();
            p.TxBatch->Clear();
        };
        Protocol->Start(accept, finishReceive, getNext, finishSend);
    }

    bool Step() {
        // NextStep is not called again once it has returned true, so a finished side can go on
        // being stepped alongside one that still runs.
        if (!Finished) Finished = Protocol->NextStep();
        return Finished;
    }

    // Declared before Protocol, which works on *Port, so the port is made first and outlives it.
    std::unique_ptr<TDescriptorPort> Port;
    std::unique_ptr<THydra> Protocol;
    TRecordingEvents Events;
    std::vector<std::pair<std::string, std::string>> ToSend;
    // The size announced for a file instead of its length.
    std::map<std::string, uint32_t> SizeOf;
    // The receive callback's answer to an offer (after it has been recorded); empty: accept.
    std::function<TAcceptAnswer(const TBatch&)> Answer;
    std::vector<std::string> Offered;
    std::map<std::string, std::string> Received;
    std::map<std::string, std::string> Unfinished;
    std::vector<std::pair<std::string, TReceiveDisposition>> ReceivedAs;
    TMakeStream MakeStream = MemoryStreamOf;
    std::vector<std::pair<std::string, TSendDisposition>> Sent;
    bool Finished = false;

private:
    // Index of the next file; ToSend itself stays whole for comparison afterwards.
    size_t next_ = 0;
};
