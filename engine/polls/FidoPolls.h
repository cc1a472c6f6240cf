#pragma once
// The program's one polls list and the poll seam of the line threads that it serves.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/polls/FidoPolls.h is private to the engine; include engine/Mailer.h"
#endif

#include <vector>

#include "engine/polls/PollScheduler.h"

class TAbstractEventProcessor;
class TMailerThread;

// Nil outside StartMailerServices .. DoneMailers.
TPollColl* FidoPolls();
// Makes the list and puts it under the line threads' poll seam.
void CreateFidoPolls();
// Every poll ends ("SysShutDown") and the seam gets its default back.
void DoneFidoPolls();

// The restriction a dial-up line calls under: the scheme an active "Replace Restriction" names or
// the line's own, with the required and forbidden lines of the active events added.
TPollAsker LineAsker(TMailerThread& line);
// The daemon's: the TCP/IP record's restriction and the daemon's events.
TPollAsker DaemonAsker(TAbstractEventProcessor* events);
