#pragma once
// Hashes and ciphers of the program, its own code: MD5 and HMAC-MD5 for BinkP's CRAM-MD5, single
// DES for the master-password encryption of config.bin and BinkP's encrypted links, and the check
// values derived from passwords and keys. Every routine works on caller-owned memory only and may
// be called from any thread.

#include "core/crypto/Des.h"
#include "core/crypto/DesCheckValue.h"
#include "core/crypto/HmacMd5.h"
#include "core/crypto/Md5.h"
