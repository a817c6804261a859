// Certificates and revocation lists made by code for the tests, with
// OpenSSL: RSA-2048 or RSA-1024 or EC P-256 keys, SHA-256 or SHA-1
// signatures, X.509 v1 or v3, any validity window in the time form OpenSSL
// picks, in a form asked for (UTCTime or GeneralizedTime) or as any text,
// a subject with or without a common name, CRLs v1 and v2, and DER
// certificates of an exact size (for the default certificates of the flash
// image). Keys are made once per process.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cert_fixtures {

enum class KeyKind { kRsa2048, kRsa1024, kEcP256 };
enum class Digest { kSha256, kSha1, kSha384 };

// Seconds since the epoch of a UTC date and time.
int64_t EpochSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// How a validity time is encoded: as OpenSSL picks (UTCTime for 1950 to
// 2049, GeneralizedTime otherwise), or as asked.
enum class TimeForm { kAuto, kUtcTime, kGeneralizedTime };

struct CertSpec {
  KeyKind key = KeyKind::kRsa2048;
  Digest digest = Digest::kSha256;
  int version = 3;  // 1 or 3
  std::string common_name = "Test CA";
  long serial = 1;
  int64_t not_before = EpochSeconds(2025, 1, 1);
  int64_t not_after = EpochSeconds(2035, 1, 1);
  TimeForm not_before_form = TimeForm::kAuto;
  TimeForm not_after_form = TimeForm::kAuto;
  // When not empty, the time's text as it is, of the type its form names
  // (UTCTime for kAuto), in place of not_before or not_after.
  std::string not_before_text;
  std::string not_after_text;
  bool with_common_name = true;
  // Bytes of an extra comment extension (v3 only), to set the size.
  size_t padding = 0;
};

struct Cert {
  std::vector<uint8_t> der;
  std::string pem;  // as OpenSSL writes it: "\n" line ends
};

Cert MakeCert(const CertSpec& spec);
// A v3 RSA-2048/SHA-256 certificate whose DER encoding is exactly size bytes.
Cert MakeCertOfSize(size_t size, const std::string& common_name, long serial);

struct CrlSpec {
  int version = 2;  // 1 or 2
  Digest digest = Digest::kSha256;
  std::string issuer = "Test CA";
  int64_t last_update = EpochSeconds(2026, 1, 1);
  int64_t next_update = EpochSeconds(2027, 1, 1);
  std::vector<long> revoked_serials = {7};
};

struct Crl {
  std::vector<uint8_t> der;
  std::string pem;
};

Crl MakeCrl(const CrlSpec& spec);

// The same text with "\r\n" line ends.
std::string WithCrlf(const std::string& pem);

}  // namespace cert_fixtures
