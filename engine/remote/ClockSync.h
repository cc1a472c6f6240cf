#pragma once
// Setting the local clock from the remote's: only a remote that passed its password check in a
// protected session, whose main address is the [Main] Synch node, and only within
// [Main] MaxTimeDiff minutes. Whatever the remote said is kept until then.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/remote/ClockSync.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class TMailerThread;

// Sets the system clock to a Unix time (UTC); false when refused. Tests put their own in place.
using TClockSetter = std::function<bool(uint32_t utc)>;
// Nil puts the system's back.
void SetClockSetter(TClockSetter setter);

// "Sun, 14 Dec 2026 11:30:00 +0300" as UTC (the fields minus the zone offset). A bad month
// gives nothing and, when monthText is given, the text that stood for it.
std::optional<uint32_t> Rfc822ToUtc(std::string_view text, std::string* monthText = nullptr);

// Keeps the remote's clock (Unix seconds, UTC) for the password check.
void KeepRemoteClock(TMailerThread& line, uint32_t utc);
// Once per session, after a passed password check of a protected session.
void ApplyRemoteClock(TMailerThread& line);
