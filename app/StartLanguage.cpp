/*
 * Looks for the key in the ini file itself, so a language named there beats the locale, then
 * applies the setting.
 */
#include "app/StartLanguage.h"

#include "config/ini/MemVorIni.h"
#include "config/ini/VorIniKeys.h"
#include "config/store/CfgStore.h"
#include "core/base/xBase.h"
#include "dialogs/StartWiz.h"

void SetStartLanguage(std::string_view localeName) {
    if (!IniFileHasKey(VorIniKey::Language)) SetIniLanguage(LanguageOfLocale(localeName));
    SetLanguage(GetIniLanguage());
}
