// The warning window of OemConfig1 and the warning line of a certificate.

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PlatformSupport/OemSetupReader.h>
#include <Library/PrintLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <OemSetupVariables.h>

#include "TrustExpiryDxe.h"

namespace {

// Both bounds belong to the accepted range: 7 and 180 are taken, 6 and 181 are replaced by the
// default.
constexpr UINT8 mMinWarningDays = 7;
constexpr UINT8 mMaxWarningDays = 180;
constexpr UINTN mWarningTextSize = 512;

}  // namespace

// Always returns a usable window: the stored value when it is in range, otherwise the default. A
// value out of range is also replaced in the variable, so calling this can write to it.
UINT8 EFIAPI GetCertWarningDays(VOID) {
  CONST UINT8 Default = OEM_CONFIG1_CERTIFICATE_WARNING_TIME_DEFAULT;
  UINT8 Record[OEM_CONFIG1_SIZE];
  // A variable shorter than the record leaves zeros behind its data, so a missing byte reads as 0
  // and fails the range check below.
  ZeroMem(Record, sizeof(Record));
  // Size goes in as the room available and comes back as the variable's length. A variable larger
  // than the record makes GetVariable fail, and the default is used.
  UINTN Size = sizeof(Record);
  UINT32 Attributes = 0;
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)OEM_CONFIG1_NAME, &gOemConfig1Guid, &Attributes, &Size, Record);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_INFO, "%a: OemConfig1 not read (%r), the window is %d days\n", __func__, Status, Default));
    return Default;
  }
  UINT8 Days = Record[OEM_CONFIG1_CERTIFICATE_WARNING_TIME];
  if (Days >= mMinWarningDays && Days <= mMaxWarningDays) {
    return Days;
  }
  if (Size <= OEM_CONFIG1_CERTIFICATE_WARNING_TIME) {
    // Nothing to repair in the bytes that are there.
    DEBUG((DEBUG_WARN, "%a: OemConfig1 holds %d bytes, without CertificateWarningTime; the window is %d days\n",
           __func__, (INT32)Size, Default));
    return Default;
  }
  DEBUG((DEBUG_WARN, "%a: CertificateWarningTime %d is outside %d..%d, set to %d\n", __func__, Days,
         mMinWarningDays, mMaxWarningDays, Default));
  // Only this byte changes. Writing back the same Size and Attributes keeps the other settings and
  // the variable's length.
  Record[OEM_CONFIG1_CERTIFICATE_WARNING_TIME] = Default;
  // A failed write is only logged; the caller gets the default either way.
  Status = gRT->SetVariable((CHAR16 *)OEM_CONFIG1_NAME, &gOemConfig1Guid, Attributes, Size, Record);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SetVariable failed. Status:%r\n", Status));
  }
  return Default;
}

// Valid says whether the two dates are in order. If they are, Kind supplies the wording and only
// the end date is printed, as in "Forms will expire at 3/1/2051"; if not, both dates are printed
// and Kind is not used.
VOID EFIAPI ReportCertWarning(IN CONST CHAR8 *Kind OPTIONAL, IN UINT16 StartYear, IN UINT8 StartMonth,
                              IN UINT8 StartDay, IN UINT16 EndYear, IN UINT8 EndMonth, IN UINT8 EndDay,
                              IN BOOLEAN Valid, IN CONST CHAR8 *CommonName) {
  CHAR8 Text[mWarningTextSize];
  // Stays 0 when neither form applies, and Text, which is not initialised, is then not printed.
  UINTN Length = 0;
  if (Valid && Kind != NULL) {
    Length = AsciiSPrint(Text, sizeof(Text), "%a %a at %d/%d/%d", CommonName, Kind, EndMonth, EndDay, EndYear);
  } else if (!Valid) {
    Length = AsciiSPrint(Text, sizeof(Text), "%a %a. Start at %d/%d/%d end at %d/%d/%d", CommonName,
                         "'s start time is greater than the end time", StartMonth, StartDay, StartYear,
                         EndMonth, EndDay, EndYear);
  }
  if (Length != 0) {
    DEBUG((DEBUG_ERROR, "%a\n", Text));
  }
}
