/*
 * Hands the line's device to an external program and takes it back, either by parking the port's
 * workers and sharing the descriptor or by closing the port. The session's ExtApp flags tell which
 * way was taken; ReturnLinePort clears them, so a second call does nothing.
 */
#include "engine/external/LinePortLoan.h"

#include "engine/line/MlrThr.h"
#include "lines/DevicePort.h"
#include "lines/MapPort.h"
#include "lines/SerialPort.h"

namespace {

// The device under the port, also below a link layer.
TDevicePort* DeviceOf(TPort* port) {
    while (port) {
        if (auto* device = dynamic_cast<TDevicePort*>(port)) return device;
        auto* map = dynamic_cast<TMapPort*>(port);
        port = map ? map->Inner() : nullptr;
    }
    return nullptr;
}

} // namespace

int LendLinePort(TMailerThread& line) {
    TDevicePort* device = DeviceOf(line.Port());
    if (!device || device->Handle() < 0) return -1;
    device->ReleaseDevice();
    line.Session().ExtApp.DeviceLent = true;
    return device->Handle();
}

void CloseLinePortForDoor(TMailerThread& line) {
    // The kept line has to be fetched while the port is still open.
    if (auto* serial = dynamic_cast<TSerialPort*>(DeviceOf(line.Port())))
        line.Session().ExtApp.KeptLine = serial->KeepLineAtClose();
    line.ClosePort();
}

void ReturnLinePort(TMailerThread& line) {
    TExtAppSession& s = line.Session().ExtApp;
    if (s.DoorTakesPort) {
        s.DoorTakesPort = false;
        if (!line.Port()) line.OpenOrCloseLine();
        // Dropped only after the reopening, which may still need it.
        s.KeptLine.reset();
        return;
    }
    if (!s.DeviceLent) return;
    s.DeviceLent = false;
    if (TDevicePort* device = DeviceOf(line.Port())) device->ReacquireDevice();
}
