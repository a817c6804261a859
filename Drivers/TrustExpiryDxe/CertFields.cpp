// What the driver reads of a certificate: the subject's common name and the
// validity dates, from the ASN.1 time texts to year, month and day.

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/CertStoreLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include "TrustExpiryDxe.h"

namespace {

constexpr UINTN mUtcTimeLength = 13;          // YYMMDDHHMMSSZ
constexpr UINTN mGeneralizedTimeLength = 15;  // YYYYMMDDHHMMSSZ
constexpr UINTN mDigitsLength = 14;           // YYYYMMDDHHMMSS
// A time text is taken only when shorter than this.
constexpr int mMaxTimeTextLength = 256;
// UTCTime years below this are 20YY, the others 19YY.
constexpr UINTN mUtcTimeCenturyPivot = 50;

BOOLEAN IsDigit(IN CHAR8 Char) { return Char >= '0' && Char <= '9'; }

// Length - 1 digits, then Z.
BOOLEAN IsDigitsThenZ(IN CONST CHAR8 *Text, IN UINTN Length) {
  // Index + 1 < Length avoids the wrap of Length - 1 at zero, but the last line still reads
  // Text[Length - 1]. Length must therefore be at least 1, which the caller's check for 13 or 15
  // guarantees.
  for (UINTN Index = 0; Index + 1 < Length; Index++) {
    if (!IsDigit(Text[Index])) {
      return FALSE;
    }
  }
  return Text[Length - 1] == 'Z';
}

// Does not check the characters, so callers pass digits only. From "20491231", offset 4 and count
// 2 give 12.
UINTN NumberAt(IN CONST CHAR8 *Digits, IN UINTN Offset, IN UINTN Count) {
  UINTN Value = 0;
  for (UINTN Index = 0; Index < Count; Index++) {
    Value = Value * 10 + (UINTN)(Digits[Offset + Index] - '0');
  }
  return Value;
}

// Returns pool memory that the caller has to free, or NULL when the time is missing, cannot be
// converted or has neither accepted form.
CHAR8 *TimeDigits(IN CONST ASN1_TIME *Time) {
  unsigned char *Text = NULL;
  int Length = Time != NULL ? ASN1_STRING_to_UTF8(&Text, Time) : -1;
  CHAR8 *Digits = NULL;
  // A failed conversion gives a negative length, which must be caught before the cast to UINTN
  // makes it huge.
  if (Length > 0 && Length < mMaxTimeTextLength) {
    Digits = Asn1TimeToDigits((UINTN)Length, (CONST CHAR8 *)Text);
  }
  if (Text != NULL) {
    OPENSSL_free(Text);
  }
  // A failed conversion can leave entries in OpenSSL's error queue, where later code could take
  // them for its own.
  ERR_clear_error();
  return Digits;
}

}  // namespace

CONST CHAR8 *EFIAPI GetCertCommonName(IN X509 *Certificate) {
  CONST CHAR8 *CommonName = CertSubjectCommonName(Certificate);
  if (CommonName == NULL) {
    DEBUG((DEBUG_ERROR, "get nid fail !\n"));
  }
  return CommonName;
}

CHAR8 *EFIAPI GetCertStartTime(IN X509 *Certificate) {
  // The get0 function lends a pointer into the certificate, so only the digits made from it are
  // freed.
  return Certificate != NULL ? TimeDigits(X509_get0_notBefore(Certificate)) : NULL;
}

CHAR8 *EFIAPI GetCertEndTime(IN X509 *Certificate) {
  return Certificate != NULL ? TimeDigits(X509_get0_notAfter(Certificate)) : NULL;
}

// Brings both time forms to the same 14 digits, so later code needs no notion of the form. Nothing
// is allocated for a text that is refused.
CHAR8 *EFIAPI Asn1TimeToDigits(IN UINTN Length, IN CONST CHAR8 *Text) {
  if (Text == NULL || (Length != mUtcTimeLength && Length != mGeneralizedTimeLength) ||
      !IsDigitsThenZ(Text, Length)) {
    return NULL;
  }
  // For a UTCTime this is 15 bytes: two for the century, twelve digits and the terminator. A
  // GeneralizedTime gets 17 and uses 15; the zeroed pool supplies the terminator.
  CHAR8 *Digits = (CHAR8 *)AllocateZeroPool(Length + 2);
  if (Digits == NULL) {
    DEBUG((DEBUG_ERROR, "AllocateZeroPool fail!\n"));
    return NULL;
  }
  if (Length == mUtcTimeLength) {
    // Year 49 becomes 2049 and year 50 becomes 1950.
    BOOLEAN TwentyFirst = NumberAt(Text, 0, 2) < mUtcTimeCenturyPivot;
    Digits[0] = TwentyFirst ? '2' : '1';
    Digits[1] = TwentyFirst ? '0' : '9';
    CopyMem(&Digits[2], Text, mUtcTimeLength - 1);
  } else {
    CopyMem(Digits, Text, mDigitsLength);
  }
  return Digits;
}

// Takes over Digits and frees it, so the caller must not use it again. Which selects Start when it
// is 1 and End for any other value. Only the date is kept: "20510301000000" gives 2051, 3 and 1.
VOID EFIAPI CertDateToEfiTime(IN CHAR8 *Digits, OUT CERT_VALIDITY *Validity, IN UINT8 Which) {
  CERT_DATE *Date = Which == 1 ? &Validity->Start : &Validity->End;
  Date->Year = (UINT16)NumberAt(Digits, 0, 4);
  Date->Month = (UINT8)NumberAt(Digits, 4, 2);
  Date->Day = (UINT8)NumberAt(Digits, 6, 2);
  FreePool(Digits);
}
