#include "config/InboundChoice.h"

#include "config/BadWazoo.h"
#include "config/CfgContainer.h"
#include "config/CfgStore.h"
#include "config/MemVorIni.h"

TInboundChoice InboundForEntry(const TBWZRec& entry) {
    TCfgLock lock;
    auto ini = MemVorIni();
    return {ExpandHomePath(entry.Secure() ? ini->SecureInbound : ini->Inbound), InboundKeepExisting};
}
