#pragma once
// Answering the file requests a remote sends in a session: by the built-in search within the
// session's limits (count, size, transfer time), with the alias commands the search names, or
// by an external SRIF processor that answers with a response list. The files found go to the
// remote's flow lists and leave in the same session. Runs on the line thread.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/requests/FileRequests.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/coll/StringColl.h"
#include "core/coll/xColl.h"
#include "core/io/Processes.h"

class TAbstractLogger;
class TMailerThread;
class TSessionTraffic;
class TTrafficHost;

// The line's pending log goes out after this many lines while long answers are logged.
constexpr int64_t LogFlushEvery = 100;

// The limits of a request, by whether the session is password-protected.
constexpr int32_t AtomFreqDurationPwdProt = 23;
constexpr int32_t AtomFreqSizePwdProt = 24;
constexpr int32_t AtomFreqCountPwdProt = 25;
constexpr int32_t AtomFreqDurationPublic = 26;
constexpr int32_t AtomFreqSizePublic = 27;
constexpr int32_t AtomFreqCountPublic = 28;

// What the SRIF file tells the processor of the session. The remote's texts are kept as
// received; the file writer makes them safe.
struct TSrifFacts {
    std::string Sysop, Site, Location, Phone;
    std::string Mailer, MailerCode, SerialNumber, Version;
    std::string SessionProtocol;
    // Empty unless the session is password-protected.
    std::string Password;
    std::vector<std::string> OurAkas;
    bool Protected = false;
    bool Listed = false;
    uint32_t Dte = 0;
    int32_t PortNumber = 0;
    uint32_t Tranx = 0;
};

// One session's request answering: the traffic it feeds, what the SRIF file tells, the line
// (nil in tests: no line marks, no line log to flush) and the session's temporary-file list.
struct TRequestSession {
    TTrafficHost& Host;
    TSessionTraffic& Traffic;
    TStringColl& TemporaryFiles;
    TMailerThread* Line = nullptr;
    TSrifFacts Facts;
};

// The session's answer to a received request file: the SRIF processor when the configuration
// selects it, else the built-in search.
void AnswerFileRequests(TRequestSession& s, const std::vector<std::string>& lines);

void AnswerRequest(TRequestSession& s, const TStringColl& lines);
void ReportReq(TRequestSession& s, TColl& requests);
void RunRequestProcessors(TRequestSession& s, const TStringColl& processors);
void BuildSrifRequest(TRequestSession& s, const TStringColl& lines, const std::string& command,
                      const std::string& workDir);
void QueueResponseLists(TRequestSession& s, TStringColl& deleteAfter, TStringColl& keep,
                        TStringColl& temporary);
[[nodiscard]] bool DoCreateSRIFProcess(std::string_view command, const std::string& srifPath,
                                       TAbstractLogger& logger, TProcessInformation& process);

// The SRIF text; the request and response list paths are ours.
std::string SrifText(const TSrifFacts& facts, const std::string& mainAka,
                     const std::vector<std::string>& otherAkas, uint32_t baud, uint8_t sessionType,
                     const std::string& requestList, const std::string& responseList);
// A remote's text for one SRIF value: every control byte a blank, so that no value can end its
// line and add a key of its own.
std::string SrifValue(std::string_view text);

// The bytes a transfer time allows at the connect speed; nothing for no limit.
std::optional<uint64_t> DurationBytes(int32_t minutes, uint32_t speed);

// Session end: each temporary answer not sent is taken off the flow list and deleted.
void DeleteTemporaryFiles(TTrafficHost& host, TStringColl& files);
