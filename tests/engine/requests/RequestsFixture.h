#pragma once
// The request answering under test: the traffic fixture's configuration and outbound, a host
// that answers the requests it is handed and keeps the session's temporary-file list, request
// directories and aliases of the test's own, and BinkP sessions in which binkd calls us.

#ifndef KELVO_ENGINE_INTERNAL
#define KELVO_ENGINE_INTERNAL 1
#endif

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/records/MiscRecs.h"
#include "engine/requests/FileRequests.h"
#include "tests/engine/traffic/TrafficFixture.h"
#include "tests/support/LoopbackTcp.h"

class TRequestTestHost : public TTestTrafficHost {
public:
    void AnswerRequests(const std::vector<std::string>& lines) override;
    void DropTemporaryFile(const std::string& name) override;

    TSessionTraffic* Traffic = nullptr;
    TStringColl TemporaryFiles;
    TSrifFacts Facts;
};

class RequestsTest : public TrafficTest {
protected:
    void SetUp() override;

    // A new session of the host (made after the request settings, which it reads).
    void NewRequestSession();
    TRequestSession Session();
    TFreqData& Freq();
    void AddDir(const std::string& dir);
    void AddAlias(const std::string& name, const std::string& paths);
    // The SRIF processor: the command with "%SRIF%", in the configuration's work directory.
    void UseSrif(const std::string& command);
    std::string WorkDir() const { return Home("srifwork"); }

    // binkd as 2:5020/1, calling us without a password.
    std::unique_ptr<TBinkdNode> MakeBinkd();
    // binkd calls us with a request file of these lines; we answer.
    void BinkdRequests(TBinkdNode& node, const std::vector<std::string>& lines);
    // An executable shell script.
    std::string Script(const std::string& name, const std::string& body);

    TRequestTestHost req_;
    std::unique_ptr<TLoopbackListener> listener_;
    std::unique_ptr<TSessionTraffic> session_;
};

// Every line of the text (without its line ends).
std::vector<std::string> TextLines(const std::string& text);
