#pragma once
// The line's port lent to a program that talks to the remote itself, and taken back.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/external/LinePortLoan.h is private to the engine; include engine/Mailer.h"
#endif

class TMailerThread;

// Parks the worker threads of the line's device port and gives its descriptor for the program
// to inherit; -1 when the port has no device to lend.
int LendLinePort(TMailerThread& line);
// Closes the port for a program that opens the line's device itself ("%Z"), without hanging up
// the call.
void CloseLinePortForDoor(TMailerThread& line);
// After the program: the port that the door closed is opened again on the call it kept, a lent
// device taken back.
void ReturnLinePort(TMailerThread& line);
