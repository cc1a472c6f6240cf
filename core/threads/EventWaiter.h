#pragma once
// "Event Waiter": lets a second start of the program activate the first one.

#include <string>

constexpr const char* ActivateEventName = "KELVO_EVENT_ACTIVATE";

void StartEventWaiter();
// Sets Terminated and wakes the waiter; StopEventWaiter then waits for it and frees it.
void SignalEventWaiterStop();
void StopEventWaiter();
