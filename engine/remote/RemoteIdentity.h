#pragma once
// The decisions every handshake needs about the remote: which of its addresses are valid and
// admitted, which can be locked for the session, which password and link key apply, which of
// our address lists it sees, and what is logged about it. All run on the line's thread.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/remote/RemoteIdentity.h is private to the engine; include engine/Mailer.h"
#endif

#include <optional>
#include <string>
#include <string_view>

#include "core/ftn/FidoAddress.h"
#include "core/ftn/HandshakeScanner.h"

class TMailerThread;
class TBaseProtocol;
class TAbstractEventProcessor;

// Event atoms read here.
constexpr int32_t AtomReplaceStationId = 7;
constexpr int32_t AtomAcceptNodesRequired = 14;
constexpr int32_t AtomAcceptNodesForbidden = 15;
constexpr int32_t AtomAcceptOnlyPwdProt = 22;
constexpr int32_t AtomPasswordNodes = 44;
constexpr int32_t AtomLogEmsiData = 48;
constexpr int32_t AtomAcceptOnlyListed = 60;

// Addresses taken from a remote's list. Stations present tens of AKAs at most, even hubs of
// several networks; every address taken costs a busy flag (open descriptors) for the session,
// so a list of thousands from an unprotected caller must not reach the outbound.
constexpr int64_t MaxRemoteAkas = 64;
// Invalid items of a remote's list named one by one in the log, and the characters of the list
// quoted there.
constexpr int64_t MaxLoggedInvalidAkas = 16;
constexpr size_t MaxLoggedAkaListChars = 1024;
// Descriptors kept free when busy flags are taken: the set-up of the next session (its port,
// events and logs) must never find none left, since that would end the program.
constexpr int BusyFlagDescriptorReserve = 64;

// This side called (the session serves a poll).
bool IsCalling(TMailerThread& line);
// The polled node; nothing when answering.
std::optional<TFidoAddress> CalledAddress(TMailerThread& line);
// The line's active event atoms.
TAbstractEventProcessor& SessionEvents(TMailerThread& line);

// Atom 44 first, then the imported password list, then the configuration; empty for none.
std::string GetSessionPassword(TMailerThread& line, const TFidoAddress& addr);

// The remote's list: its first MaxRemoteAkas distinct addresses, the rest dropped and logged.
void ParseRemoteAkas(TMailerThread& line, std::string_view text);
void SetRemoteMainAddress(TMailerThread& line);
// Logged at once once the remote's details are, else kept for LogRemoteInfo.
void LogAfterRemote(TMailerThread& line, std::string_view text);

std::string SelectAkaList(TMailerThread& line, const TFidoAddress& addr);
std::string SelectAkaListForRemote(TMailerThread& line);

bool BusyLockAka(TMailerThread& line, const TFidoAddress& addr);
// Removes every address whose busy flag another holds, or that finds too few descriptors free
// for its flag; false when none is left.
bool BusyLockRemoteAkas(TMailerThread& line);

void FindLinkKeyForPoll(TMailerThread& line, const TFidoAddress& called);
void FindLinkKeyForRemote(TMailerThread& line);
bool CheckLinkKeyAkas(TMailerThread& line);

// The password and lock checks of a session whose addresses and password are in; with a
// protocol, its event text becomes the answer (code 4, "BAD_PASSWORD" or empty).
bool CheckRemoteSession(TMailerThread& line, TBaseProtocol* protocol);

bool CheckSessionPassword(TMailerThread& line);
bool IsRemoteListed(TMailerThread& line);
void LoadStationData(TMailerThread& line);
// ParseTrafficAnnouncement into the session's traffic for us and traffic line.
bool ParseSessionTraffic(TMailerThread& line, std::string_view text, bool hex);
void ReportUnexpectedEmsi(TMailerThread& line, TEmsiSeqKind kind);

// Once per session: the remote's details, the nodelist's where the remote gave none, the
// traffic line and the lines kept for after them.
void LogRemoteInfo(TMailerThread& line);

// Remote text for one log line, escaped as EscapeRemoteText does.
std::string RemoteText(std::string_view text);
