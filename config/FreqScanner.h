#pragma once
// Answering file requests from the configuration: aliases first, then the request directories,
// with passwords, update times and masks. The search stays inside the configured places: it
// skips hidden (dot) names, never enters a directory through a symbolic link and serves a
// linked file only when it resolves inside the directory searched.

#include <memory>
#include <string>
#include <vector>

#include "config/MiscRecs.h"
#include "config/ReqLines.h"

class TFreqScanner {
public:
    explicit TFreqScanner(std::unique_ptr<TFreqData> data);
    // Fills the found files and alias commands of every recognised request (TReqRec) of requests.
    void Scan(TColl& requests);

private:
    void ResolveAliases(std::vector<TReqRec*>& requests);
    void AnswerByAlias(TReqRec& request, const std::string& paths, const std::string& password);
    void AddAliasFiles(TReqRec& request, std::string token, const std::string& password);
    void SearchDirectory(const std::string& dir, const std::string& root);
    void Offer(const std::string& path, const std::string& name, int32_t attr, int64_t size, uint32_t time);

    std::vector<TReqRec*> plain_;
    std::vector<TReqRec*> masks_;
    std::unique_ptr<TFreqData> data_;
    // Of the directory being searched.
    std::string password_;
};

// Scans with a copy of the configuration's file-request settings.
void ScanFileRequests(TColl& requests);
