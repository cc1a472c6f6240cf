#pragma once
// Answering file requests from the configuration: aliases first, then the request directories,
// with passwords, update times and masks. The search stays inside the configured places: it
// skips hidden (dot) names, never enters a directory through a symbolic link and serves a
// linked file only when it resolves inside the directory searched. A request is written by the
// caller, and a "~" mask is a regular expression run against every name searched, so what one
// request may cost is bounded (TFreqLimits); what is refused is logged.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/inbound/ReqLines.h"
#include "config/records/MiscRecs.h"
#include "config/rules/RuleLog.h"

class TPcre;

// Recognised request lines searched for one request; the lines after them are refused.
constexpr size_t DefaultMaxReqLines = 100;
// Mask requests searched for one request; the masks after them are refused.
constexpr size_t DefaultMaxReqMasks = 16;
// The limits of a request's regular expression: far above what a name of a few hundred
// characters needs against an honest expression, and quickly reached by one that backtracks
// without end. A mask that reaches them is refused for the rest of the scan.
constexpr uint32_t ReqMatchLimit = 100000;
constexpr uint32_t ReqDepthLimit = 1000;

using TScanClock = std::function<std::chrono::steady_clock::time_point()>;

struct TFreqLimits {
    size_t MaxLines = DefaultMaxReqLines;
    size_t MaxMasks = DefaultMaxReqMasks;
    // The request's time limit: the search stops when it has passed; zero for none.
    std::chrono::milliseconds TimeLimit{0};
    // Where refusals go (stderr when empty).
    TRuleLog Log;
    // The clock of the time limit; the steady clock when empty.
    TScanClock Now;
};

class TFreqScanner {
public:
    explicit TFreqScanner(std::unique_ptr<TFreqData> data, TFreqLimits limits = {});
    ~TFreqScanner();
    // Fills the found files and alias commands of every recognised request (TReqRec) of requests.
    void Scan(TColl& requests);

private:
    struct TMaskRequest {
        TReqRec* Request;
        // The compiled expression of a mask with a "~" section, nil for a plain mask.
        std::unique_ptr<TPcre> Expression;
        bool Refused = false;
    };

    void PrepareMasks(std::vector<TReqRec*>& masks);
    bool MaskMatches(TMaskRequest& mask, const std::string& name);
    bool TimeIsUp();
    void Note(const std::string& text) const;

    void ResolveAliases(std::vector<TReqRec*>& requests);
    void AnswerByAlias(TReqRec& request, const std::string& paths, const std::string& password);
    void AddAliasFiles(TReqRec& request, std::string token, const std::string& password);
    void SearchDirectory(const std::string& dir, const std::string& root);
    void Offer(const std::string& path, const std::string& name, int32_t attr, int64_t size, uint32_t time);

    std::vector<TReqRec*> plain_;
    std::vector<TMaskRequest> masks_;
    std::unique_ptr<TFreqData> data_;
    TFreqLimits limits_;
    std::chrono::steady_clock::time_point deadline_{};
    bool timeUp_ = false;
    // Of the directory being searched.
    std::string password_;
};

// Scans with a copy of the configuration's file-request settings.
void ScanFileRequests(TColl& requests, TFreqLimits limits = {});
