#pragma once
// Values of our own derived from a password or a key: an 8-byte DES key (the master key of an
// enciphered config.bin is DesCheckValue of the password's characters) and a 16-bit check word
// stored beside enciphered data to recognise the right key.

#include <cstdint>

// Replaces each of the 8 bytes by its entry in the key byte map.
void DesByteMap(uint8_t* bytes);
// MD5 of the data; its bytes 8..15 through the byte map key a DES encryption of its bytes 0..7,
// and the cipher block through the byte map is the value (8 bytes out).
void DesCheckValue(const void* data, uint32_t length, uint8_t* value);
// Bytes 0 and 1 of DesCheckValue, byte 0 the low byte.
uint16_t DesCheckWord(const void* data, uint32_t length);
