#pragma once
// Two stations, each the real program on its own simulated modem, the two modems bridged as the
// two ends of one telephone line: the caller A (2:5020/2) reaches the answerer B (2:5020/1) by
// the phone number of its node override for B, whose flags keep the call to EMSI.

#include <functional>
#include <memory>
#include <string>

#include "config/records/CfgContainer.h"
#include "tests/e2e/Station.h"
#include "tests/support/modem/ModemSim.h"

inline constexpr const char* CallerAddress = "2:5020/2";
inline constexpr const char* AnswererAddress = "2:5020/1";
// The outbound names of the two nodes in the default zone's outbound.
inline constexpr const char* CallerOutName = "139c0002";
inline constexpr const char* AnswererOutName = "139c0001";

struct TBridgedStations {
    // The modems' scenarios.
    TBridgedStations(const std::string& callerModem, const std::string& answererModem);

    // B first, so that it waits for calls when A, once started, takes its poll and dials; each
    // edit changes its station's configuration after the common part.
    bool Start(const std::function<void(TCfgContainer&)>& callerEdit = {},
               const std::function<void(TCfgContainer&)>& answererEdit = {});
    void Stop();

    // A file below a station's home with the given bytes.
    static std::string PutFile(TStation& station, const std::string& relative, const std::string& bytes);
    // What the logs of both stations and the modems' events say, for a failure's message.
    std::string Story() const;

    TStation A, B;
    std::unique_ptr<TModemSim> SimA, SimB;
    std::unique_ptr<TModemBridge> Bridge;
};
