/*
 * Maps flavour letters to status codes and back, and tells from an after-send action where its
 * file comes from. An unrecognised letter gives 0 but an unrecognised code gives 'N', so the two
 * directions are not exact inverses.
 */
#include "core/ftn/Flavours.h"

int32_t FlavourFromChar(char c) {
    switch (c) {
    case 'C':
    case 'c':
        return FlavourCrash;
    case 'D':
    case 'd':
        return FlavourDirect;
    case 'N':
    case 'n':
        return FlavourNormal;
    case 'H':
    case 'h':
        return FlavourHold;
    case '*':
        return FlavourAny;
    default:
        return 0;
    }
}

char FlavourToChar(int32_t code) {
    switch (code) {
    case FlavourCrash:
        return 'C';
    case FlavourDirect:
        return 'D';
    case FlavourHold:
        return 'H';
    case FlavourAny:
        return '*';
    default:
        return 'N';
    }
}

std::string FlavourToStr(int32_t code) {
    const char c = FlavourToChar(code);
    // An unrecognised code comes out empty too, since FlavourToChar turns it into 'N'.
    return c == 'N' ? std::string() : std::string(1, c);
}

int32_t OutFileSource(int32_t action) {
    if (action >= 0 && action <= 2) return 1;
    if (action >= 3 && action <= 4) return 2;
    return 0;
}
