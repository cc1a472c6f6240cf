#pragma once
// The FTN model: addresses, address lists and masks, handshake sequences and EMSI codes, flavours.

#include "core/AddressMasks.h"
#include "core/ConnectSpeed.h"
#include "core/EmsiCodes.h"
#include "core/FidoAddrColl.h"
#include "core/FidoAddress.h"
#include "core/Flavours.h"
#include "core/FtnMessages.h"
#include "core/HandshakeScanner.h"
