// The daemon view: the TCP/IP monitor's traffic figures and histories, and the ports the daemon
// listens on (and those it could not take), so that a sysop sees what the station opened.

#include <QLabel>

#include <mutex>
#include <utility>

#include "app/mainwindow/CacheSlots.h"
#include "app/mainwindow/MailerForm.h"
#include "core/base/xBase.h"
#include "lines/IpMonitor.h"
#include "lines/SockDaemon.h"
#include "widgets/NavyGauge.h"
#include "widgets/NavyGraph.h"

namespace {

std::string CoreName(uint8_t core) {
    switch (core) {
    case CoreRawEmsi:
        return "EMSI";
    case CoreTelnet:
        return "Telnet";
    case CoreBinkp:
        return "BinkP";
    default:
        return "?";
    }
}

std::string AddressText(uint32_t wireAddress) {
    if (wireAddress == 0) return "all addresses";
    const auto* b = reinterpret_cast<const uint8_t*>(&wireAddress);
    return Format("%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

} // namespace

std::string DaemonPortsText() {
    std::string listening;
    std::string refused;
    for (const TDaemonPortState& port : DaemonPorts()) {
        std::string& list = port.Listening ? listening : refused;
        if (!list.empty()) list += ", ";
        list += Format("%d (%s) on %s", port.Port, CoreName(port.Core), AddressText(port.BindAddress));
    }
    std::string text = "Listening: " + (listening.empty() ? std::string("none") : listening);
    if (!refused.empty()) text += "\nCould not listen: " + refused;
    return text;
}

void TMailerForm::ShowDaemonView() {
    TGraphHistory out;
    TGraphHistory in;
    int phase = 0;
    int outValue = 0;
    int inValue = 0;
    {
        std::lock_guard lock(IpMonLock);
        // The monitor keeps 2000 values; the graph's spare place gets no sample.
        out.CopyFrom(IpMonData.OutHistory);
        in.CopyFrom(IpMonData.InHistory);
        phase = static_cast<int>(IpMonData.Seconds);
        outValue = IpMonData.OutValue;
        inValue = IpMonData.InValue;
    }
    cache_.SetLabel(lDaemonPorts, SlotPorts, DaemonPortsText());
    // The view is refreshed at every change of every session, the monitor's figures change once a
    // second: the graphs and gauges are repainted only when what they draw has changed.
    for (auto [graph, history] : {std::pair{gOutputGraph, &out}, std::pair{gInputGraph, &in}}) {
        if (graph->History == *history && graph->Phase == phase) continue;
        graph->History = *history;
        graph->Phase = phase;
        graph->update();
    }
    for (auto [gauge, value] : {std::pair{gOutput, outValue}, std::pair{gInput, inValue}}) {
        if (gauge->Value == value) continue;
        gauge->Value = value;
        gauge->update();
    }
}
