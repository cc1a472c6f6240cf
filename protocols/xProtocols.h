#pragma once
// Transfer protocols: the bases, batches, names and events every protocol shares.

#include "protocols/Batch.h"
#include "protocols/Protocol.h"
#include "protocols/ProtocolEvents.h"
#include "protocols/ProtocolNames.h"
#include "protocols/RemoteText.h"
#include "protocols/SpeedHelpers.h"
