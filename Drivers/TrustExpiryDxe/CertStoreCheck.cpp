// The walk over the TLS CA store's signature lists and the check of one
// certificate against the real-time clock.

#include <Library/CertStoreLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PcdLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <PlatformPcdTokens.h>

#include <openssl/x509.h>

#include "TrustExpiryDxe.h"

namespace {

// Turning dates into day numbers lets them be compared and subtracted across month and year ends.
INT64 EpochDaysOf(IN CONST CERT_DATE &Date) { return CertEpochDays(Date.Year, Date.Month, Date.Day); }

VOID RaiseWarningFlag(VOID) {
  // A failure to set the flag is only logged, so the check of the remaining certificates goes on.
  RETURN_STATUS Status = LibPcdSetBoolS(PCD_TOKEN_CERT_WARNING_FLAG, TRUE);
  if (RETURN_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "%a: PcdCertWarningFlag not set: %r\n", __func__, Status));
  }
}

// The dates of a certificate; FALSE (logged) when a time is not one the
// driver reads.
BOOLEAN ReadValidity(IN X509 *Certificate, IN CONST CHAR8 *CommonName, OUT CERT_VALIDITY *Validity) {
  CHAR8 *Start = GetCertStartTime(Certificate);
  // The end time is fetched only after the start time was read. If either is missing, Start is
  // thus the only buffer that can be left to free.
  CHAR8 *End = Start != NULL ? GetCertEndTime(Certificate) : NULL;
  if (Start == NULL || End == NULL) {
    DEBUG((DEBUG_WARN, "%a: a validity time is not a UTCTime or GeneralizedTime, the certificate is skipped\n",
           CommonName));
    if (Start != NULL) {
      FreePool(Start);
    }
    return FALSE;
  }
  // Each call frees the digits it is given, so there is nothing left to release when TRUE is
  // returned.
  CertDateToEfiTime(Start, Validity, 1);
  DEBUG((DEBUG_ERROR, "StartTime: %02d/%02d/%04d\n", Validity->Start.Month, Validity->Start.Day,
         Validity->Start.Year));
  CertDateToEfiTime(End, Validity, 2);
  DEBUG((DEBUG_ERROR, "EndTime: %02d/%02d/%04d\n", Validity->End.Month, Validity->End.Day,
         Validity->End.Year));
  return TRUE;
}

// Compares the dates with the clock's and warns; TRUE when it warned.
BOOLEAN CompareWithClock(IN CONST CERT_VALIDITY *Validity, IN CONST CERT_DATE *Today,
                         IN CONST CHAR8 *CommonName) {
  // All three are whole days; the time of day plays no part in the comparison.
  CONST INT64 Start = EpochDaysOf(Validity->Start);
  CONST INT64 End = EpochDaysOf(Validity->End);
  CONST INT64 Now = EpochDaysOf(*Today);
  CONST CERT_DATE &S = Validity->Start;
  CONST CERT_DATE &E = Validity->End;

  // Dates in the wrong order, or equal, are dealt with first, so the comparisons below can rely on
  // Start lying before End.
  if (Start >= End) {
    DEBUG((DEBUG_ERROR, "%a's end time is earlier %d days than start time\n", CommonName,
           (INT32)(Start - End)));
    ReportCertWarning(NULL, S.Year, S.Month, S.Day, E.Year, E.Month, E.Day, FALSE, CommonName);
    return FALSE;
  }
  if (Now < End) {
    DEBUG((DEBUG_ERROR, "The Certificate will expire in %d days.\n", (INT32)(End - Now)));
    // The last day of the window counts: with a window of 7 days, 7 days left gives a warning and
    // 8 does not. End - Now is at least 1 here. The window is read from the setup variable again
    // for each certificate that gets this far.
    if (End - Now > GetCertWarningDays()) {
      return FALSE;
    }
    ReportCertWarning("will expire", S.Year, S.Month, S.Day, E.Year, E.Month, E.Day, TRUE, CommonName);
  } else {
    DEBUG((DEBUG_ERROR, "The Certificate has expired %d days.\n", (INT32)(Now - End)));
    ReportCertWarning("has expired", S.Year, S.Month, S.Day, E.Year, E.Month, E.Day, TRUE, CommonName);
  }
  // Reached for a certificate inside the window as well as for one that has expired.
  RaiseWarningFlag();
  return TRUE;
}

}  // namespace

// Every call adds one to either Skipped or Checked, and Warned counts a part of Checked. No
// failure is returned, so one unreadable certificate does not stop the walk over the store.
VOID CheckCertificate(IN OUT TRUST_EXPIRY_PRIVATE_DATA *Private, IN CONST UINT8 *Data, IN UINTN Size) {
  EFI_TIME Now;
  // The clock comes before the decoding, so this early return has no certificate to free.
  EFI_STATUS Status = gRT->GetTime(&Now, NULL);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Get RTC Time failed!\n"));
    Private->Skipped++;
    return;
  }

  X509 *Certificate = NULL;
  Status = DecodeX509(Data, Size, &Certificate);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "The X509 object generation failed %x\n", (UINT32)Status));
    Private->Skipped++;
    return;
  }

  CONST CHAR8 *CommonName = GetCertCommonName(Certificate);
  // Filled by ReadValidity and read only when that returned TRUE.
  CERT_VALIDITY Validity;
  if (CommonName == NULL) {
    DEBUG((DEBUG_ERROR, "Get Certificate CommonName failed!\n"));
    Private->Skipped++;
  } else {
    DEBUG((DEBUG_ERROR, "%a Certificate Info:\n", CommonName));
    if (!ReadValidity(Certificate, CommonName, &Validity)) {
      Private->Skipped++;
    } else {
      CERT_DATE Today = {Now.Year, Now.Month, Now.Day};
      Private->Checked++;
      if (CompareWithClock(&Validity, &Today, CommonName)) {
        Private->Warned++;
      }
    }
  }
  // The one release for all paths after a successful decode. It comes last because the name and
  // the times are read from the certificate above.
  X509_free(Certificate);
}

// Visits each signature of each list in the store's order and hands its data to CheckCertificate,
// which keeps the counts in Private.
VOID CheckCertStore(IN OUT TRUST_EXPIRY_PRIVATE_DATA *Private) {
  SIGNATURE_LIST_WALK Walk;
  SIGNATURE_LIST_VIEW List;
  SignatureListWalkInit(&Walk, Private->Store.Data, Private->Store.DataSize);
  while (SignatureListWalkNext(&Walk, &List)) {
    for (UINTN Index = 0; Index < List.SignatureCount; Index++) {
      CONST UINT8 *Certificate;
      UINTN Size;
      // An entry that cannot be fetched is passed over and changes none of the counts.
      if (SignatureListGetSignature(&List, Index, NULL, &Certificate, &Size)) {
        CheckCertificate(Private, Certificate, Size);
      }
    }
  }
  // The loop ends in the same way at the end of the store and at a damaged list, and only
  // Walk.Status tells them apart. Certificates from the lists before the damage have already been
  // checked and counted.
  if (EFI_ERROR(Walk.Status)) {
    DEBUG((DEBUG_WARN, "%s: the signature list at offset %d is inconsistent, the rest is not checked\n",
           Private->Store.Name, (INT32)Walk.Offset));
  }
}
