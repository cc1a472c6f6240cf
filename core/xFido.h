#pragma once
// The FTN model: addresses, address lists and masks, handshake sequences and EMSI codes,
// flavours, nodelist nodes, online times, node items and IP flags, overrides, cron records,
// poll parameters, packet headers and modem command endings.

#include "core/AddressMasks.h"
#include "core/AdvNode.h"
#include "core/ConnectSpeed.h"
#include "core/CronRecord.h"
#include "core/EmsiCodes.h"
#include "core/FidoAddrColl.h"
#include "core/FidoAddress.h"
#include "core/FidoNode.h"
#include "core/Flavours.h"
#include "core/HandshakeScanner.h"
#include "core/IpAddress.h"
#include "core/IpFlags.h"
#include "core/ModemCmdEnding.h"
#include "core/NodeItems.h"
#include "core/NumberChecks.h"
#include "core/OnlineTimes.h"
#include "core/Overrides.h"
#include "core/PktHeader.h"
#include "core/PollParams.h"
#include "resources/LngIds.h"
