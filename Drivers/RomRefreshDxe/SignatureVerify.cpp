// Verify: the staged digest-and-signature check of data a caller hands in.
// Begin names the digest (SHA-256 is the one known), add data feeds it,
// finish checks an RSA PKCS#1 v1.5 signature over it. The key in the
// caller's signature block must be the platform's trusted update key byte
// for byte: a signature that only matches a key the caller brought proves
// nothing. Any failed step ends the check and frees the digest.

#include "RomRefreshDxe.h"

#include <PlatformBuildSettings.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {

constexpr UINT8 mTrustedUpdateKey[] = {PLATFORM_TRUSTED_UPDATE_KEY_BYTES};
static_assert(sizeof(mTrustedUpdateKey) == PLATFORM_TRUSTED_UPDATE_KEY_SIZE);

// What "init Err" shows for a digest GUID that names none we know.
constexpr INT32 mUnknownDigest = 255;
// What "final Err" shows when the key cannot be used.
constexpr INT32 mKeyNotUsable = 4;

EVP_MD_CTX *Digest(IN ROM_REFRESH_PRIVATE_DATA *Private) { return (EVP_MD_CTX *)Private->DigestContext; }

EFI_STATUS Abort(IN OUT ROM_REFRESH_PRIVATE_DATA *Private) {
  ReleaseVerifyDigest(Private);
  return EFI_ABORTED;
}

EFI_STATUS BeginDigest(IN OUT ROM_REFRESH_PRIVATE_DATA *Private, IN CONST VOID *DigestGuid) {
  EFI_GUID Guid;
  CopyMem(&Guid, DigestGuid, sizeof(Guid));
  ReleaseVerifyDigest(Private);
  if (!CompareGuid(&Guid, &gFlashVerifySha256Guid)) {
    DEBUG((DEBUG_ERROR, "init Err:%d\n", mUnknownDigest));
    return EFI_ABORTED;
  }
  EVP_MD_CTX *Context = EVP_MD_CTX_new();
  INT32 Result = Context == NULL ? 0 : EVP_DigestInit_ex(Context, EVP_sha256(), NULL);
  Private->DigestContext = Context;
  if (Result != 1) {
    DEBUG((DEBUG_ERROR, "init Err:%d\n", Result));
    return Abort(Private);
  }
  return EFI_SUCCESS;
}

EFI_STATUS AddDigestData(IN OUT ROM_REFRESH_PRIVATE_DATA *Private, IN CONST VOID *Data, IN UINT32 Size) {
  DEBUG((DEBUG_ERROR, "Buffer:%lx, Size:%x\n", (UINT64)(UINTN)Data, Size));
  if (Digest(Private) == NULL) {
    DEBUG((DEBUG_ERROR, "[%a] data before a begin step\n", __func__));
    return Abort(Private);
  }
  INT32 Result = EVP_DigestUpdate(Digest(Private), Data, Size);
  DEBUG((DEBUG_ERROR, "update Err:%d\n", Result));
  return Result == 1 ? EFI_SUCCESS : Abort(Private);
}

// The key of the block, when it is the trusted one, as a key object.
EVP_PKEY *TrustedKeyOf(IN CONST FLASH_SIGNATURE_BLOCK &Head, IN CONST UINT8 *Key) {
  if (Head.KeyLength != sizeof(mTrustedUpdateKey) ||
      CompareMem(Key, mTrustedUpdateKey, sizeof(mTrustedUpdateKey)) != 0) {
    DEBUG((DEBUG_ERROR, "[%a] the signature block's key (%u bytes) is not the platform's update key\n",
           __func__, Head.KeyLength));
    return NULL;
  }
  CONST UINT8 *Der = mTrustedUpdateKey;
  EVP_PKEY *Decoded = d2i_PublicKey(EVP_PKEY_RSA, NULL, &Der, (long)sizeof(mTrustedUpdateKey));
  if (Decoded == NULL) {
    DEBUG((DEBUG_ERROR, "[%a] the platform's update key does not decode\n", __func__));
  }
  return Decoded;
}

EFI_STATUS FinishVerify(IN OUT ROM_REFRESH_PRIVATE_DATA *Private, IN CONST VOID *Block) {
  if (Digest(Private) == NULL) {
    DEBUG((DEBUG_ERROR, "[%a] finish without a begin step\n", __func__));
    DEBUG((DEBUG_ERROR, "final Err:%d\n", 0));
    return EFI_ABORTED;
  }
  FLASH_SIGNATURE_BLOCK Head;
  CopyMem(&Head, Block, sizeof(Head));
  CONST UINT8 *Key = (CONST UINT8 *)Block + FLASH_SIGNATURE_KEY_OFFSET;
  EVP_PKEY *TrustedKey = TrustedKeyOf(Head, Key);
  INT32 Result = mKeyNotUsable;
  if (TrustedKey != NULL) {
    // The key length is the trusted key's, so the signature's place is known.
    CONST UINT8 *Signature = (CONST UINT8 *)Block + FLASH_SIGNATURE_OFFSET(Head.KeyLength);
    if (Head.SignatureLength != (UINT32)EVP_PKEY_get_size(TrustedKey)) {
      DEBUG((DEBUG_ERROR, "[%a] a signature of %u bytes for a key of %d\n", __func__, Head.SignatureLength,
             EVP_PKEY_get_size(TrustedKey)));
      Result = 0;
    } else {
      Result = EVP_VerifyFinal_ex(Digest(Private), Signature, Head.SignatureLength, TrustedKey, NULL, NULL);
    }
    EVP_PKEY_free(TrustedKey);
  }
  DEBUG((DEBUG_ERROR, "final Err:%d\n", Result));
  ReleaseVerifyDigest(Private);
  return Result == 1 ? EFI_SUCCESS : EFI_ABORTED;
}

}  // namespace

VOID ReleaseVerifyDigest(IN OUT ROM_REFRESH_PRIVATE_DATA *Private) {
  if (Private->DigestContext != NULL) {
    EVP_MD_CTX_free(Digest(Private));
    Private->DigestContext = NULL;
  }
}

EFI_STATUS EFIAPI FlashUpdateVerify(IN FLASH_UPDATE_PROTOCOL *This, IN FLASH_VERIFY_REQUEST *Request) {
  ROM_REFRESH_PRIVATE_DATA *Private = RomRefreshPrivateFromThis(This);
  if (Private == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (Request == NULL) {
    DEBUG((DEBUG_ERROR, "[%a] no request\n", __func__));
    ReleaseVerifyDigest(Private);
    return EFI_INVALID_PARAMETER;
  }
  CONST VOID *Data = (CONST VOID *)(UINTN)ReadUnaligned64((CONST UINT64 *)Request->Data);
  UINT8 Operation = Request->Operation;
  if (Data == NULL) {
    DEBUG((DEBUG_ERROR, "[%a] step %u without data\n", __func__, Operation));
    ReleaseVerifyDigest(Private);
    return EFI_INVALID_PARAMETER;
  }
  switch (Operation) {
    case FLASH_VERIFY_BEGIN:
      return BeginDigest(Private, Data);
    case FLASH_VERIFY_ADD_DATA:
      return AddDigestData(Private, Data, Request->Size);
    case FLASH_VERIFY_FINISH:
      return FinishVerify(Private, Data);
    default:
      DEBUG((DEBUG_ERROR, "[%a] unknown step %u\n", __func__, Operation));
      return Abort(Private);
  }
}
