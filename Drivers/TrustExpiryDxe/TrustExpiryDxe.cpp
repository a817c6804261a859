// The entry of TrustExpiryDxe: read the TLS CA store, walk it, say what
// was found.

#include "TrustExpiryDxe.h"

#include <Library/CertStoreLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

EFI_STATUS EFIAPI CheckTlsCaCertificates(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;

  // Zeroed memory makes the three counts start at 0.
  TRUST_EXPIRY_PRIVATE_DATA *Private =
      (TRUST_EXPIRY_PRIVATE_DATA *)AllocateZeroPool(sizeof(TRUST_EXPIRY_PRIVATE_DATA));
  if (Private == NULL) {
    DEBUG((DEBUG_ERROR, "%a: no pool for the driver's record\n", __func__));
    return EFI_SUCCESS;
  }
  Private->Signature = TRUST_EXPIRY_PRIVATE_SIGNATURE;
  Private->Store.Name = CERT_STORE_TLS_CA;
  Private->Store.Guid = &gEfiTlsCaCertificateGuid;

  EFI_STATUS Status =
      ReadCertStore(Private->Store.Name, &Private->Store.Data, &Private->Store.DataSize, NULL);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_INFO, "%s not read (%r): no certificate to check\n", Private->Store.Name, Status));
  } else {
    CheckCertStore(Private);
    // The counts are UINTN, which is 64 bits wide on 64-bit platforms, while %d takes a 32-bit
    // value; hence the casts.
    DEBUG((DEBUG_INFO, "%s: %d certificates checked, %d warned of, %d skipped\n", Private->Store.Name,
           (INT32)Private->Checked, (INT32)Private->Warned, (INT32)Private->Skipped));
    // The data is freed only after a successful read and once the walk is over. It must go before
    // the record, which holds the only pointer to it.
    FreePool(Private->Store.Data);
  }
  FreePool(Private);
  return EFI_SUCCESS;
}
