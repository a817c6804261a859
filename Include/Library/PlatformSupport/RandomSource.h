// 64-bit random values from the SoC's true random-number generator, for the
// entropy pool of the crypto library.

#pragma once

#include <Uefi.h>

// The four 32-bit TRNG output words; a word that reads 0 has no fresh
// output yet.
#define TRNG_OUTPUT_BASE 0x2010C00F0ULL
#define TRNG_OUTPUT_WORDS 4
// Reads of one word, in a row and without delay, before giving up on it.
#define TRNG_READS_PER_WORD 10

// Reads each output word in address order until it is non-zero. TRUE with
// *Rand = (word 1 ^ word 3) << 32 | (word 0 ^ word 2): every bit of every
// word read goes into the value. FALSE, *Rand untouched and
// "RandCanary GetRandomNumber failed!" logged, when a word stays 0 for
// TRNG_READS_PER_WORD reads (or Rand is NULL).
BOOLEAN EFIAPI GetRandomNumber(OUT UINT64 *Rand);
