#pragma once
// What the handshake stage and the remote console ask of parts built beside or after them: the
// station data, the login expect scanner, the polls registry and the main window's poll file.
// Each has a default that does what can be done without that part (or nothing), so that the
// stage stands and is tested alone; the part that provides one replaces the object in
// HandshakeServices() at start-up.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/handshake/HandshakeServices.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "core/ftn/FidoAddress.h"

class TMailerThread;
class TPollAdder;

// One row of the console's poll table, taken under the polls lock.
struct TPollRow {
    std::string Address;
    // The poll or its node is paused.
    bool Paused = false;
    uint32_t Busy = 0;
    uint32_t NoConnect = 0;
    uint32_t Failed = 0;
    // 1 outbound, 2 cron, 3 manual; 0 unknown.
    uint8_t Kind = 0;
};

class THandshakeServices {
public:
    virtual ~THandshakeServices() = default;

    // `LoadStationData` when the session has no station data yet; it leaves the banner text in
    // the session.
    virtual void LoadStationData(TMailerThread&) {}
    // A fresh login list with one expect scanner on the expression; its match sets the next
    // state msHSh_Login_2_matched.
    virtual void StartLoginScanner(TMailerThread&, const std::string&) {}
    virtual void DropLoginScanner(TMailerThread&) {}

    // The nodelist knows the node (`GetAdvNode`).
    virtual bool NodeKnown(const TFidoAddress& addr);
    // Toggles the node's pause marker of the outbound; its new state.
    virtual bool TogglePause(const TFidoAddress& addr);
    // The main window's `CreateFlagFile`: the node's flow list of the flavour, made when it does
    // not exist; the window shows a failure itself.
    virtual void CreateFlagFile(const TFidoAddress&, int32_t) {}
    // The manual poll of the console; nil: the polls registry has not started.
    virtual TPollAdder* PollAdder() { return nullptr; }
    virtual void RecalcAllPolls() {}
    // `DropPolls` with end code 4, every poll.
    virtual void DropAllPolls() {}
    // `FidoPolls` in list order, under the polls lock.
    virtual std::vector<TPollRow> PollRows() { return {}; }
    // `MailerForms`: the number of main windows.
    virtual int32_t MailerForms() { return 0; }
};

THandshakeServices& HandshakeServices();
// Nil puts the default back.
void SetHandshakeServices(THandshakeServices* services);
