#pragma once
// The TCP/IP daemon as a station: its listeners answer calls, each accepted or called
// connection becomes a TCP/IP line, and "Daemon Polls" calls the nodes the polls name.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/polls/Daemon.h is private to the engine; include engine/Mailer.h"
#endif

#include "engine/Mailer.h"

class TAbstractLogger;

// The daemon's log (ipdaemon.log and the daemon view), open from the mailer services' start.
void OpenDaemonLog(const std::string& logsDir);
void CloseDaemonLog();
// Nil while it is closed.
TAbstractLogger* DaemonLogger();
// A call of the daemon is over and has let go of all it held (its outgoing slot, its poll with
// the call's result counted, the node's busy flags): "Daemon Polls" gives the slot to a waiting
// poll now instead of at its next round.
void HandOverDaemonSlot();
