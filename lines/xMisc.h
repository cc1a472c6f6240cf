#pragma once
// Ports: the line interface and its device, serial and forwarding implementations.

#include "lines/BinkpCommand.h"
#include "lines/CommThread.h"
#include "lines/DevicePort.h"
#include "lines/MapPort.h"
#include "lines/Port.h"
#include "lines/PortsColl.h"
#include "lines/SerialPort.h"
