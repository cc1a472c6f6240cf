/*
 * Rewrites a phone number by the first prefix row it begins with, both stripped of signs, or
 * returns it merely stripped when no row matches or no settings exist.
 */
#include "config/nodelist/PhoneTranslate.h"

#include "config/records/CfgContainer.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"

std::string TranslatePhone(std::string_view phone, bool forDialing) {
    std::string number = StripPhoneSigns(phone);
    TCfgLock lock;
    if (!CfgExists() || !Cfg().NodelistData) return number;
    const TStringColl& from = *Cfg().NodelistData->PhonePrefixes;
    const TStringColl& to = *Cfg().NodelistData->PhoneReplacements;
    for (int64_t i = 0; i < from.Count(); ++i) {
        std::string prefix = StripPhoneSigns(TrimBlanks(from.StringAt(i)));
        if (!number.starts_with(prefix)) continue;
        // With prefix "7495" and replacement "8", "+7-495-123" is dialled as "8123" and shown as
        // "...-123".
        std::string replacement = i < to.Count() ? TrimBlanks(to.StringAt(i)) : std::string();
        std::string rest = number.substr(prefix.size());
        if (forDialing) return StripPhoneSigns(replacement) + rest;
        return (replacement.empty() ? std::string() : std::string("...-")) + rest;
    }
    return number;
}
