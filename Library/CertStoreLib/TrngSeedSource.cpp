// The TRNG as the seed source of OpenSSL's random generators: a built-in
// provider with one seed-source algorithm, "TRNG-SEED", whose output comes
// from GetRandomNumber 8 bytes at a time, installed as the seed source of a
// library context of the image's own, which is made the default one while
// the image uses OpenSSL. OpenSSL's DRBGs stay what they are; only their
// entropy comes from the board.
//
// libcrypto is one shared library for every image, while the provider's
// functions live in the image. The context, and with it every DRBG and
// provider object that points at those functions, is freed when the image
// is done with OpenSSL, so nothing is left behind that would call into an
// image that is gone.

#include <Uefi.h>

#include <Library/BaseMemoryLib.h>
#include <Library/CertStoreLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupport/RandomSource.h>

#include <openssl/core.h>
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

namespace {

CONST CHAR8 mProviderName[] = "trng";
CONST CHAR8 mSeedAlgorithm[] = "TRNG-SEED";
// The TRNG delivers full entropy.
constexpr unsigned mStrength = 256;
constexpr size_t mMaxRequest = 128;

// The image's library context with its two providers, and the default
// context it stands in for.
OSSL_LIB_CTX *mContext = NULL;
OSSL_LIB_CTX *mOuterDefault = NULL;
OSSL_PROVIDER *mDefaultProvider = NULL;
OSSL_PROVIDER *mTrngProvider = NULL;

typedef struct {
  int State;  // EVP_RAND_STATE_*
} TRNG_SEED_CONTEXT;

// Fills Length bytes from the TRNG; FALSE as soon as it gives no output.
BOOLEAN FillFromTrng(OUT UINT8 *Out, IN size_t Length) {
  while (Length > 0) {
    UINT64 Value;
    if (!GetRandomNumber(&Value)) {
      return FALSE;
    }
    size_t Take = Length < sizeof(Value) ? Length : sizeof(Value);
    CopyMem(Out, &Value, Take);
    ZeroMem(&Value, sizeof(Value));
    Out += Take;
    Length -= Take;
  }
  return TRUE;
}

void *SeedNewContext(void *, void *Parent, const OSSL_DISPATCH *) {
  if (Parent != NULL) {
    // A seed source is the root of a chain.
    return NULL;
  }
  TRNG_SEED_CONTEXT *Context = (TRNG_SEED_CONTEXT *)OPENSSL_zalloc(sizeof(TRNG_SEED_CONTEXT));
  if (Context != NULL) {
    Context->State = EVP_RAND_STATE_UNINITIALISED;
  }
  return Context;
}

void SeedFreeContext(void *Context) { OPENSSL_free(Context); }

int SeedInstantiate(void *Context, unsigned int, int, const unsigned char *, size_t,
                    const OSSL_PARAM[]) {
  ((TRNG_SEED_CONTEXT *)Context)->State = EVP_RAND_STATE_READY;
  return 1;
}

int SeedUninstantiate(void *Context) {
  ((TRNG_SEED_CONTEXT *)Context)->State = EVP_RAND_STATE_UNINITIALISED;
  return 1;
}

int SeedGenerate(void *Context, unsigned char *Out, size_t Length, unsigned int Strength, int,
                 const unsigned char *, size_t) {
  TRNG_SEED_CONTEXT *Seed = (TRNG_SEED_CONTEXT *)Context;
  if (Seed->State != EVP_RAND_STATE_READY || Strength > mStrength) {
    return 0;
  }
  // A TRNG without output fails this request only; the next one reads it
  // again.
  return FillFromTrng(Out, Length) ? 1 : 0;
}

int SeedReseed(void *, int, const unsigned char *, size_t, const unsigned char *, size_t) {
  return 1;
}

size_t SeedNonce(void *Context, unsigned char *Out, unsigned int, size_t MinLength, size_t) {
  if (Out == NULL) {
    return MinLength;
  }
  return SeedGenerate(Context, Out, MinLength, 0, 0, NULL, 0) ? MinLength : 0;
}

int SeedEnableLocking(void *) { return 1; }
int SeedLock(void *) { return 1; }
void SeedUnlock(void *) {}

const OSSL_PARAM *SeedGettableContextParams(void *, void *) {
  static const OSSL_PARAM Known[] = {
      OSSL_PARAM_int(OSSL_RAND_PARAM_STATE, NULL),
      OSSL_PARAM_uint(OSSL_RAND_PARAM_STRENGTH, NULL),
      OSSL_PARAM_size_t(OSSL_RAND_PARAM_MAX_REQUEST, NULL),
      OSSL_PARAM_END,
  };
  return Known;
}

int SeedGetContextParams(void *Context, OSSL_PARAM Params[]) {
  OSSL_PARAM *Param = OSSL_PARAM_locate(Params, OSSL_RAND_PARAM_STATE);
  if (Param != NULL && !OSSL_PARAM_set_int(Param, ((TRNG_SEED_CONTEXT *)Context)->State)) {
    return 0;
  }
  Param = OSSL_PARAM_locate(Params, OSSL_RAND_PARAM_STRENGTH);
  if (Param != NULL && !OSSL_PARAM_set_uint(Param, mStrength)) {
    return 0;
  }
  Param = OSSL_PARAM_locate(Params, OSSL_RAND_PARAM_MAX_REQUEST);
  if (Param != NULL && !OSSL_PARAM_set_size_t(Param, mMaxRequest)) {
    return 0;
  }
  return 1;
}

int SeedVerifyZeroization(void *) { return 1; }

size_t SeedGetSeed(void *Context, unsigned char **Buffer, int Entropy, size_t MinLength,
                   size_t MaxLength, int, const unsigned char *, size_t) {
  size_t Length = Entropy > 0 ? ((size_t)Entropy + 7) / 8 : 0;
  if (Length < MinLength) {
    Length = MinLength;
  }
  if (Length == 0 || Length > MaxLength) {
    return 0;
  }
  unsigned char *Seed = (unsigned char *)OPENSSL_secure_malloc(Length);
  if (Seed == NULL) {
    return 0;
  }
  if (!SeedGenerate(Context, Seed, Length, 0, 0, NULL, 0)) {
    OPENSSL_secure_clear_free(Seed, Length);
    return 0;
  }
  *Buffer = Seed;
  return Length;
}

void SeedClearSeed(void *, unsigned char *Buffer, size_t Length) {
  OPENSSL_secure_clear_free(Buffer, Length);
}

// OSSL_DISPATCH holds plain function pointers of one type.
template <typename FUNCTION>
void (*Fn(FUNCTION *Function))(void) {
  return reinterpret_cast<void (*)(void)>(Function);
}

const OSSL_ALGORITHM *QueryOperation(void *, int Operation, int *NoCache) {
  static const OSSL_DISPATCH SeedFunctions[] = {
      {OSSL_FUNC_RAND_NEWCTX, Fn(SeedNewContext)},
      {OSSL_FUNC_RAND_FREECTX, Fn(SeedFreeContext)},
      {OSSL_FUNC_RAND_INSTANTIATE, Fn(SeedInstantiate)},
      {OSSL_FUNC_RAND_UNINSTANTIATE, Fn(SeedUninstantiate)},
      {OSSL_FUNC_RAND_GENERATE, Fn(SeedGenerate)},
      {OSSL_FUNC_RAND_RESEED, Fn(SeedReseed)},
      {OSSL_FUNC_RAND_NONCE, Fn(SeedNonce)},
      {OSSL_FUNC_RAND_ENABLE_LOCKING, Fn(SeedEnableLocking)},
      {OSSL_FUNC_RAND_LOCK, Fn(SeedLock)},
      {OSSL_FUNC_RAND_UNLOCK, Fn(SeedUnlock)},
      {OSSL_FUNC_RAND_GETTABLE_CTX_PARAMS, Fn(SeedGettableContextParams)},
      {OSSL_FUNC_RAND_GET_CTX_PARAMS, Fn(SeedGetContextParams)},
      {OSSL_FUNC_RAND_VERIFY_ZEROIZATION, Fn(SeedVerifyZeroization)},
      {OSSL_FUNC_RAND_GET_SEED, Fn(SeedGetSeed)},
      {OSSL_FUNC_RAND_CLEAR_SEED, Fn(SeedClearSeed)},
      {0, NULL},
  };
  static const OSSL_ALGORITHM Rands[] = {
      {mSeedAlgorithm, "provider=trng", SeedFunctions, "TRNG seed source"},
      {NULL, NULL, NULL, NULL},
  };
  *NoCache = 0;
  return Operation == OSSL_OP_RAND ? Rands : NULL;
}

int ProviderInit(const OSSL_CORE_HANDLE *, const OSSL_DISPATCH *, const OSSL_DISPATCH **Out,
                 void **ProviderContext) {
  static const OSSL_DISPATCH ProviderFunctions[] = {
      {OSSL_FUNC_PROVIDER_QUERY_OPERATION, Fn(QueryOperation)},
      {0, NULL},
  };
  *Out = ProviderFunctions;
  *ProviderContext = NULL;
  return 1;
}

VOID FreeContext(VOID) {
  if (mTrngProvider != NULL) {
    OSSL_PROVIDER_unload(mTrngProvider);
  }
  if (mDefaultProvider != NULL) {
    OSSL_PROVIDER_unload(mDefaultProvider);
  }
  if (mContext != NULL) {
    OSSL_LIB_CTX_free(mContext);
  }
  mTrngProvider = NULL;
  mDefaultProvider = NULL;
  mContext = NULL;
  ERR_clear_error();
}

}  // namespace

EFI_STATUS EFIAPI CertStoreUseTrngSeedSource(VOID) {
  if (mContext != NULL) {
    return EFI_ALREADY_STARTED;
  }
  mContext = OSSL_LIB_CTX_new();
  if (mContext == NULL || OSSL_PROVIDER_add_builtin(mContext, mProviderName, ProviderInit) != 1) {
    FreeContext();
    return EFI_DEVICE_ERROR;
  }
  // Loading one provider explicitly turns the automatic load of the
  // default provider off; the DRBGs and every other algorithm come from it.
  mDefaultProvider = OSSL_PROVIDER_load(mContext, "default");
  mTrngProvider = OSSL_PROVIDER_load(mContext, mProviderName);
  if (mDefaultProvider == NULL || mTrngProvider == NULL) {
    FreeContext();
    return EFI_DEVICE_ERROR;
  }
  if (RAND_set_seed_source_type(mContext, mSeedAlgorithm, NULL) != 1) {
    DEBUG((DEBUG_ERROR, "[%a][%d]TRNG seed source not taken\n", __func__, __LINE__));
    FreeContext();
    return EFI_DEVICE_ERROR;
  }
  mOuterDefault = OSSL_LIB_CTX_set0_default(mContext);
  return EFI_SUCCESS;
}

VOID EFIAPI CertStoreReleaseTrngSeedSource(VOID) {
  if (mContext == NULL) {
    return;
  }
  OSSL_LIB_CTX_set0_default(mOuterDefault);
  mOuterDefault = NULL;
  FreeContext();
}
