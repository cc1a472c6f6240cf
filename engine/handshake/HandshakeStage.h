#pragma once
// The handshake stage of a line (states 73-94): the calling side wakes the answering mailer,
// runs the node's login script and waits for it to name a handshake; the answering side sends
// its EMSI request and banner and recognises what the caller offers. The pieces that the
// answering side and the console share.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/handshake/HandshakeStage.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ftn/HandshakeScanner.h"

class TMailerThread;

constexpr uint8_t YooHooByte = 0xF1;
constexpr uint8_t EnqByte = 0x05;
constexpr uint8_t TsyncByte = 0xAE;
// Received bytes are looked at once they stopped coming for this long.
constexpr uint32_t InputSettleTicks = 10;

void RunCallingStep(TMailerThread& line);
void RunAnsweringStep(TMailerThread& line);
void RunConsoleStep(TMailerThread& line);

// The EMSI request twice (EMSI allowed), then the link layer's preamble (BinkP allowed).
void SendEmsiBanner(TMailerThread& line);
// Writes the text to the line's port.
void SendToRemote(TMailerThread& line, std::string_view text);
// The wake-up byte check of both sides: with YooHoo allowed, each awaited byte in the buffer
// counts and is cut with what lies before it; true when the count reached need, the next state
// then msStartYooHoo.
bool CheckYooHooBytes(TMailerThread& line, uint8_t awaited, uint32_t need);
// Whether the input-settle timer says the received bytes may be looked at; restarts it then.
bool InputSettled(TMailerThread& line);
// The command of the first door whose entry text occurs in the text; empty when none does.
std::string FindDoorCommand(TMailerThread& line, std::string_view text);
// Where the caller comes from, for the log: its phone or address, else the line.
std::string CallerSource(TMailerThread& line);
