#pragma once
// Outbound flavour letters and the outbound status codes they stand for.

#include <cstdint>
#include <string>

constexpr int32_t FlavourCrash = 6;
constexpr int32_t FlavourDirect = 7;
constexpr int32_t FlavourNormal = 8;
constexpr int32_t FlavourHold = 9;
constexpr int32_t FlavourAny = 12;

// "C" 6, "D" 7, "N" 8, "H" 9, "*" 12 in either case; 0 for any other character.
int32_t FlavourFromChar(char c);
// "N" for every code but 6, 7, 9 and 12.
char FlavourToChar(int32_t code);
// The letter, empty for "N".
std::string FlavourToStr(int32_t code);

// Where a file with the given after-send action comes from: 1 the outbound (actions 0-2), 2 a
// file box (actions 3-4), 0 for any other action.
int32_t OutFileSource(int32_t action);
