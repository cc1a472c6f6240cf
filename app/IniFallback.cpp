/*
 * Shows a timed notice naming both ini files when the requested name differs from the one in use.
 */
#include "app/IniFallback.h"

#include "config/ini/VorIni.h"
#include "core/base/xBase.h"
#include "resources/LngIds.h"

void ReportIniFallback(const std::string& requested) {
    const TVorIni* ini = VorIni();
    if (!ini || requested.empty() || requested == ini->IniFileName()) return;
    ShowTimedNotice(FormatLng(LngStartIniMissing, requested, ini->IniFileName()));
}
