#pragma once
// The FTN model: addresses, address lists and masks.

#include "core/AddressMasks.h"
#include "core/FidoAddrColl.h"
#include "core/FidoAddress.h"
#include "core/FtnMessages.h"
