#pragma once
// The numbers of the TCP/IP lines ("TCP/IP 3", its log IP_3.LOG, its active flag). A number is
// taken until its line is freed, not only while the line is listed: a line leaves the list
// before it is freed, and a new session under the same number would open the log and flag files
// that the ended one still holds.

#include <cstdint>

// The lowest number from 1 that no line holds.
int32_t TakeIpLineNumber();
void GiveBackIpLineNumber(int32_t number);
