#pragma once
// mailer.ini and the registry switches: the settings kept outside config.bin.

#include "config/IniFile.h"
#include "config/MemVorIni.h"
#include "config/RegSwitches.h"
#include "config/VorIni.h"
