#pragma once
// The configuration: the container and its records, config.bin with its enciphered form, the
// defaults and the upgrades of old layouts.

#include "config/CfgCipher.h"
#include "config/CfgContainer.h"
#include "config/CfgStore.h"
#include "config/CfgUi.h"
#include "config/DaemonRecs.h"
#include "config/DialupRecs.h"
#include "config/Elements.h"
#include "config/EventRecs.h"
#include "config/MiscRecs.h"
#include "config/NodeRecs.h"
#include "config/StartWizData.h"
#include "core/io/xIo.h"
