#pragma once
// The configuration: the container and its records, config.bin with its enciphered form, the
// defaults and the upgrades of old layouts.

#include "config/records/CfgContainer.h"
#include "config/records/DaemonRecs.h"
#include "config/records/DialupRecs.h"
#include "config/records/Elements.h"
#include "config/records/EventRecs.h"
#include "config/records/MiscRecs.h"
#include "config/records/NodeRecs.h"
#include "config/store/CfgCipher.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "config/wizard/StartWizData.h"
#include "core/io/xIo.h"
