#pragma once
// The way into the remote console before it opens: its password as [Remote] Password sets it,
// and the search for it in what the caller typed.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/handshake/ConsoleGate.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <string>
#include <string_view>

class TMailerThread;

// Wrong password lines a caller gets in one session before the password is no longer looked for.
constexpr uint32_t ConsolePasswordTries = 3;

// The console password; empty when the console is off ("Disabled", or nothing but blanks).
std::string ConsolePassword();
// Whether text holds the password followed by CR anywhere. Every position is compared to its
// end, so the time taken does not tell how much of the password a guess got right.
bool HoldsPasswordLine(std::string_view text, std::string_view password);
// The console is enabled and the session still looks for its password.
bool ConsoleGateOpen(TMailerThread& line, std::string& password);
// Judges the caller's CR-ended lines not judged yet, one after the other: each that is not blank
// and does not hold the password counts as a wrong one before the next is looked at, so that
// many lines in one write get no more tries than lines typed one by one. True when a line held
// the password while tries were left.
bool TakePasswordLines(TMailerThread& line);
