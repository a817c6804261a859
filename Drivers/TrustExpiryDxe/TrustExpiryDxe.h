// TrustExpiryDxe: warns of TLS CA certificates that expire within the
// warning window of OemConfig1 (CertificateWarningTime) or have expired,
// one line on the debug port each, and raises PcdCertWarningFlag for the
// platform's setup and boot code. It changes no certificate.
//
// Dates are compared as days (epoch days of the dates alone), not as times
// of day.

#pragma once

#include <Uefi.h>

typedef struct x509_st X509;

// The store the driver reads; DataSize and Data are filled when it is read.
typedef struct {
  CONST CHAR16 *Name;
  EFI_GUID *Guid;
  UINTN DataSize;
  VOID *Data;
} CERT_VARIABLE_DESCRIPTOR;

#define TRUST_EXPIRY_PRIVATE_SIGNATURE SIGNATURE_32('t', 'x', 'p', 'y')

// The driver's state for its one pass.
typedef struct {
  UINT32 Signature;  // TRUST_EXPIRY_PRIVATE_SIGNATURE
  CERT_VARIABLE_DESCRIPTOR Store;
  UINTN Checked;     // certificates whose dates were compared
  UINTN Warned;      // of them, expiring within the window or expired
  UINTN Skipped;     // certificates that could not be examined
} TRUST_EXPIRY_PRIVATE_DATA;

// A certificate date, or the clock's.
typedef struct {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
} CERT_DATE;

typedef struct {
  CERT_DATE Start;  // notBefore
  CERT_DATE End;    // notAfter
} CERT_VALIDITY;

// The entry: checks every certificate of the store; always EFI_SUCCESS.
EFI_STATUS EFIAPI CheckTlsCaCertificates(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Walks the signature lists of Private->Store and examines every
// signature's certificate; a list that is inconsistent ends the walk.
VOID CheckCertStore(IN OUT TRUST_EXPIRY_PRIVATE_DATA *Private);

// One certificate (the data of a signature, DER or PEM): decoded, its dates
// compared with the real-time clock's, warned of and flagged when it
// expires within the window or has expired.
VOID CheckCertificate(IN OUT TRUST_EXPIRY_PRIVATE_DATA *Private, IN CONST UINT8 *Data, IN UINTN Size);

// The warning window in days: OemConfig1 byte 218 when it reads 7 to 180.
// Outside that range the byte is repaired to the default and OemConfig1
// written back with the size and attributes it was read with; when
// OemConfig1 cannot be read, or is too short to hold the byte, the default
// (90) is returned and nothing is written.
UINT8 EFIAPI GetCertWarningDays(VOID);

// The subject's first commonName; the text belongs to the certificate.
// NULL (logged) when there is none.
CONST CHAR8 *EFIAPI GetCertCommonName(IN X509 *Certificate);

// notBefore / notAfter as the 14 digits YYYYMMDDHHMMSS (NUL-terminated
// pool text, freed by CertDateToEfiTime), or NULL when the time is not a
// 13-character UTCTime or a 15-character GeneralizedTime.
CHAR8 *EFIAPI GetCertStartTime(IN X509 *Certificate);
CHAR8 *EFIAPI GetCertEndTime(IN X509 *Certificate);

// The digits YYYYMMDDHHMMSS of an ASN.1 time text of Length characters, in
// a zero-filled pool buffer of Length + 2 bytes: a UTCTime (YYMMDDHHMMSSZ)
// gets the century 20 for YY below 50, else 19; a GeneralizedTime
// (YYYYMMDDHHMMSSZ) loses its Z. NULL for any other length or form, or
// without pool ("AllocateZeroPool fail!").
CHAR8 *EFIAPI Asn1TimeToDigits(IN UINTN Length, IN CONST CHAR8 *Text);

// Year, month and day of the digits into Validity's start date (Which 1)
// or end date (any other Which); the digits' text is freed.
VOID EFIAPI CertDateToEfiTime(IN CHAR8 *Digits, OUT CERT_VALIDITY *Validity, IN UINT8 Which);

// Prints the warning of one certificate, at most 512 bytes, at error
// level: with Valid TRUE and a Kind, "<name> <Kind> at <end m/d/y>"; with
// Valid FALSE, "<name>'s start time is greater than the end time. Start
// at <m/d/y> end at <m/d/y>".
VOID EFIAPI ReportCertWarning(IN CONST CHAR8 *Kind OPTIONAL, IN UINT16 StartYear, IN UINT8 StartMonth,
                              IN UINT8 StartDay, IN UINT16 EndYear, IN UINT8 EndMonth, IN UINT8 EndDay,
                              IN BOOLEAN Valid, IN CONST CHAR8 *CommonName);
