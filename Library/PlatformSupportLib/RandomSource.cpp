// 64-bit random values from the TRNG output words.

#include <Uefi.h>

#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PlatformSupport/RandomSource.h>

// Returns FALSE for a null pointer or when a word stays 0 through all its reads; Rand is written
// only after every word has been collected.
BOOLEAN EFIAPI GetRandomNumber(OUT UINT64 *Rand) {
  if (Rand == NULL) {
    return FALSE;
  }
  UINT32 Words[TRNG_OUTPUT_WORDS];
  for (UINTN Word = 0; Word < TRNG_OUTPUT_WORDS; Word++) {
    UINTN Address = (UINTN)TRNG_OUTPUT_BASE + Word * sizeof(UINT32);
    UINT32 Value = 0;
    // Zero counts as no value yet and is read again, up to TRNG_READS_PER_WORD times.
    for (UINTN Read = 0; Read < TRNG_READS_PER_WORD && Value == 0; Read++) {
      Value = MmioRead32(Address);
    }
    if (Value == 0) {
      DEBUG((DEBUG_ERROR, "RandCanary GetRandomNumber failed!\n"));
      return FALSE;
    }
    Words[Word] = Value;
  }
  *Rand = ((UINT64)(Words[1] ^ Words[3]) << 32) | (UINT64)(Words[0] ^ Words[2]);
  return TRUE;
}
