#pragma once
// HMAC-MD5 (RFC 2104) with the result as 32 lowercase hexadecimal digits, the form BinkP's
// CRAM-MD5 puts on the wire.

#include <string>

// A length of zero or less stands for an empty key or message.
std::string HmacMd5Hex(const void* key, int keyLength, const void* message, int messageLength);
