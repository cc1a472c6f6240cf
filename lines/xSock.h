#pragma once
// The TCP/IP layer: host texts, the socket port, the daemon's threads and its messages.

#include "core/ftn/IpAddress.h"
#include "lines/IpMessages.h"
#include "lines/IpMonitor.h"
#include "lines/Resolver.h"
#include "lines/SockConnect.h"
#include "lines/SockDaemon.h"
#include "lines/SockHandle.h"
#include "lines/SockListen.h"
#include "lines/SockPort.h"
#include "lines/Socks4.h"
#include "lines/TelnetFilter.h"
#include "lines/WinsockErrors.h"
