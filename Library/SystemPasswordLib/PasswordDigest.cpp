// SHA-256 through OpenSSL's digest interface, and the wipe of buffers that
// held a password or its digest.

#include <Uefi.h>

#include <Library/DebugLib.h>
#include <Library/SystemPasswordLib.h>

#include <openssl/err.h>
#include <openssl/evp.h>

BOOLEAN EFIAPI SystemPasswordSha256(IN CONST VOID *Data, IN UINTN DataLen, OUT UINT8 *Digest,
                                    IN UINTN DigestSize) {
  if (Data == NULL || DataLen == 0 || Digest == NULL || DigestSize < SYSTEM_PASSWORD_DIGEST_SIZE) {
    ASSERT(Data != NULL && DataLen != 0 && Digest != NULL && DigestSize >= 32);
    return FALSE;
  }
  EVP_MD_CTX *Context = EVP_MD_CTX_new();
  if (Context == NULL) {
    return FALSE;
  }
  unsigned int Length = 0;
  BOOLEAN Done = EVP_DigestInit_ex(Context, EVP_sha256(), NULL) == 1 &&
                 EVP_DigestUpdate(Context, Data, DataLen) == 1 &&
                 EVP_DigestFinal_ex(Context, Digest, &Length) == 1 &&
                 Length == SYSTEM_PASSWORD_DIGEST_SIZE;
  // Freeing the context clears the state it hashed from.
  EVP_MD_CTX_free(Context);
  if (!Done) {
    ERR_clear_error();
    DEBUG((DEBUG_ERROR, "%a: SHA-256 failed\n", __func__));
  }
  return Done;
}

VOID EFIAPI SystemPasswordWipe(IN OUT VOID *Buffer, IN UINTN Length) {
  // Stores through a volatile pointer are not removed as dead, even when the
  // buffer is freed right after.
  volatile UINT8 *Bytes = (volatile UINT8 *)Buffer;
  for (UINTN Index = 0; Buffer != NULL && Index < Length; Index++) {
    Bytes[Index] = 0;
  }
}
