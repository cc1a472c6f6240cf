#pragma once
// The FTN model: addresses, address lists and masks, handshake sequences and EMSI codes,
// flavours, nodelist nodes, online times, node items and IP flags, overrides, cron records,
// poll parameters, packet headers and modem command endings.

#include "core/ftn/AddressMasks.h"
#include "core/ftn/AdvNode.h"
#include "core/ftn/ConnectSpeed.h"
#include "core/ftn/CronRecord.h"
#include "core/ftn/EmsiCodes.h"
#include "core/ftn/FidoAddrColl.h"
#include "core/ftn/FidoAddress.h"
#include "core/ftn/FidoNode.h"
#include "core/ftn/Flavours.h"
#include "core/ftn/HandshakeScanner.h"
#include "core/ftn/IpAddress.h"
#include "core/ftn/IpFlags.h"
#include "core/ftn/ModemCmdEnding.h"
#include "core/ftn/NodeItems.h"
#include "core/ftn/NumberChecks.h"
#include "core/ftn/OnlineTimes.h"
#include "core/ftn/Overrides.h"
#include "core/ftn/PktHeader.h"
#include "core/ftn/PollParams.h"
#include "resources/LngIds.h"
