// The X.509 helpers: PEM parsing with an explicit length, canonical PEM
// whatever the line breaks, DER and PEM stored entries, and the fields the
// stores check (version, signature algorithm, key size, validity).

#include <Library/CertStoreLib.h>
#include <Library/MemoryAllocationLib.h>

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "CertFixtures.h"
#include "CertStoreFixture.h"

namespace cert_store_test {
namespace {

using cert_fixtures::CertSpec;
using cert_fixtures::Digest;
using cert_fixtures::KeyKind;

// Copies the text before returning its buffer to the pool, so the caller's pointer is dangling
// afterwards and must be set again before reuse. A null pointer becomes an empty string, which
// shows up as a mismatch instead of a crash.
std::string TakePem(CHAR8* pem) {
  std::string text = pem != nullptr ? std::string(pem) : std::string();
  if (pem != nullptr) FreePool(pem);
  return text;
}

TEST_F(CertStoreTest, PemIsParsedWithinItsLengthOnly) {
  cert_fixtures::Cert cert = cert_fixtures::MakeCert({});
  X509* x509 = nullptr;

  // Exactly the text, with no NUL after it: the parser reads no further.
  std::vector<char> exact(cert.pem.begin(), cert.pem.end());
  ASSERT_EQ(PemToX509(exact.data(), exact.size(), &x509), CERT_PARSE_OK);
  X509_free(x509);

  // Cut inside the base64: nothing parses.
  x509 = nullptr;
  EXPECT_EQ(PemToX509(exact.data(), exact.size() / 2, &x509), CERT_PARSE_INVALID);
  EXPECT_EQ(x509, nullptr);

  // A NUL inside the length ends the text.
  std::string with_nul = cert.pem.substr(0, 40) + std::string(1, '\0') + cert.pem.substr(40);
  // The BEGIN line and its break take 28 bytes, so the NUL at offset 40 falls 12 characters into
  // the base64 and cuts off the END line. Parsing on to the full length would hide that.
  EXPECT_EQ(PemToX509(with_nul.data(), with_nul.size(), &x509), CERT_PARSE_INVALID);

  EXPECT_EQ(PemToX509("not a certificate", 17, &x509), CERT_PARSE_INVALID);
  // A null buffer has its own code, even with a length that is not zero, so callers can tell it
  // from text that does not parse.
  EXPECT_EQ(PemToX509(nullptr, 10, &x509), CERT_PARSE_NO_BUFFER);
}

TEST_F(CertStoreTest, StoredEntriesConvertToOneCanonicalPem) {
  cert_fixtures::Cert cert = cert_fixtures::MakeCert({});
  std::string crlf = cert_fixtures::WithCrlf(cert.pem);
  // The NUL is appended explicitly because the iterators used below stop before the string's own
  // terminator.
  std::string stored_pem = cert.pem + std::string(1, '\0');

  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"DER", cert.der},
      {"PEM with its NUL", std::vector<uint8_t>(stored_pem.begin(), stored_pem.end())},
      {"PEM without a NUL", std::vector<uint8_t>(cert.pem.begin(), cert.pem.end())},
      {"PEM with CRLF line breaks", std::vector<uint8_t>(crlf.begin(), crlf.end())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CHAR8* pem = nullptr;
    ASSERT_EQ(X509ToPem(c.data.data(), c.data.size(), &pem), EFI_SUCCESS);
    // Each form must come back as the same bytes, so that one certificate stored in different ways
    // compares equal as text.
    EXPECT_EQ(TakePem(pem), cert.pem);
  }

  // The pointer starts at a local address that no conversion could return, so the check after the
  // three refused calls proves that none of them wrote to it.
  CHAR8 untouched_marker = 'u';
  CHAR8* pem = &untouched_marker;
  // All 0xFF is neither PEM text nor DER, since a DER certificate begins with 0x30. It is
  // therefore bad data, while an unusable length is a bad parameter.
  std::vector<uint8_t> erased(1017, 0xFF);
  EXPECT_EQ(X509ToPem(erased.data(), erased.size(), &pem), EFI_COMPROMISED_DATA);
  EXPECT_EQ(X509ToPem(cert.der.data(), 0, &pem), EFI_INVALID_PARAMETER);
  // This is one more than a 32-bit signed int can hold. It has to be refused from the length
  // alone, because the buffer is far shorter and reading that much would run past its end.
  EXPECT_EQ(X509ToPem(cert.der.data(), 0x80000000ull, &pem), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pem, &untouched_marker);

  cert_fixtures::Crl crl = cert_fixtures::MakeCrl({});
  EXPECT_EQ(X509CrlToPem(crl.der.data(), crl.der.size(), &pem), EFI_SUCCESS);
  EXPECT_EQ(TakePem(pem), crl.pem);
  std::string crl_crlf = cert_fixtures::WithCrlf(crl.pem);
  pem = nullptr;
  EXPECT_EQ(X509CrlToPem(reinterpret_cast<const UINT8*>(crl_crlf.data()), crl_crlf.size(), &pem),
            EFI_SUCCESS);
  EXPECT_EQ(TakePem(pem), crl.pem);
  // A certificate is no revocation list.
  pem = nullptr;
  EXPECT_EQ(X509CrlToPem(cert.der.data(), cert.der.size(), &pem), EFI_COMPROMISED_DATA);
}

TEST_F(CertStoreTest, OneDerCertificateFillsItsLengthExactly) {
  cert_fixtures::Cert cert = cert_fixtures::MakeCertOfSize(1017, "Default 1", 1);
  ASSERT_EQ(cert.der.size(), 1017u);
  EXPECT_TRUE(IsOneDerCertificate(cert.der.data(), cert.der.size()));
  // The length has to match in both directions: 1018 bytes leave one byte over after the
  // certificate, and 1016 cut its last byte off.
  std::vector<uint8_t> longer = cert.der;
  longer.push_back(0);
  EXPECT_FALSE(IsOneDerCertificate(longer.data(), longer.size()));
  EXPECT_FALSE(IsOneDerCertificate(cert.der.data(), cert.der.size() - 1));
  std::vector<uint8_t> erased(1017, 0xFF);
  EXPECT_FALSE(IsOneDerCertificate(erased.data(), erased.size()));
}

TEST(CertFields, VersionAlgorithmAndKeySize) {
  struct Case {
    const char* what;
    CertSpec spec;
    UINTN version;
    BOOLEAN supported;
    UINTN key_bytes;
  };
  CertSpec rsa2048;
  CertSpec weak;
  weak.key = KeyKind::kRsa1024;
  weak.digest = Digest::kSha1;
  CertSpec v1;
  v1.version = 1;
  CertSpec ec;
  ec.key = KeyKind::kEcP256;
  CertSpec sha384;
  sha384.digest = Digest::kSha384;
  // Versions count from one, although X.509 encodes v3 as 2. The key size is in bytes, 2048 / 8 =
  // 256 for RSA. For P-256 it is the longest DER signature: two integers of up to 33 bytes with 2
  // bytes of header each, plus 2 for the sequence, make 72.
  const Case cases[] = {
      {"RSA-2048 SHA-256 v3", rsa2048, 3, TRUE, 256},
      {"RSA-1024 SHA-1", weak, 3, FALSE, 128},
      {"v1", v1, 1, TRUE, 256},
      {"EC P-256", ec, 3, FALSE, 72},
      {"SHA-384", sha384, 3, TRUE, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cert_fixtures::Cert cert = cert_fixtures::MakeCert(c.spec);
    X509* x509 = nullptr;
    ASSERT_EQ(PemToX509(cert.pem.c_str(), cert.pem.size(), &x509), CERT_PARSE_OK);
    EXPECT_EQ(CertVersion(x509), c.version);
    EXPECT_EQ(CertSignatureAlgorithmSupported(x509), c.supported);
    EXPECT_EQ(CertPublicKeySize(x509), c.key_bytes);
    EXPECT_STREQ(CertSubjectCommonName(x509), "Test CA");
    X509_free(x509);
  }

  for (int version : {1, 2}) {
    cert_fixtures::CrlSpec spec;
    spec.version = version;
    // The digest changes together with the version, so the expectation below that only version 2
    // is supported really stands for SHA-256 against SHA-1.
    spec.digest = version == 1 ? Digest::kSha1 : Digest::kSha256;
    cert_fixtures::Crl crl = cert_fixtures::MakeCrl(spec);
    X509_CRL* parsed = nullptr;
    ASSERT_EQ(PemToX509Crl(crl.pem.c_str(), crl.pem.size(), &parsed), CERT_PARSE_OK);
    EXPECT_EQ(CrlVersion(parsed), UINTN(version));
    EXPECT_EQ(CrlSignatureAlgorithmSupported(parsed), version == 2);
    X509_CRL_free(parsed);
  }
}

TEST(CertFields, ValidityAgainstAMomentIsInclusiveAtTheStartOnly) {
  CertSpec spec;
  spec.not_before = cert_fixtures::EpochSeconds(2026, 6, 1);
  spec.not_after = cert_fixtures::EpochSeconds(2026, 7, 1);
  cert_fixtures::Cert cert = cert_fixtures::MakeCert(spec);
  X509* x509 = nullptr;
  ASSERT_EQ(PemToX509(cert.pem.c_str(), cert.pem.size(), &x509), CERT_PARSE_OK);

  // Each bound is tried at its own second and one second before it. Together the two checks accept
  // the range from not_before up to, but not including, not_after.
  EXPECT_FALSE(CertStartsBy(x509, spec.not_before - 1));
  EXPECT_TRUE(CertStartsBy(x509, spec.not_before));
  EXPECT_TRUE(CertEndsAfter(x509, spec.not_after - 1));
  EXPECT_FALSE(CertEndsAfter(x509, spec.not_after));

  EFI_TIME start;
  EFI_TIME end;
  ASSERT_EQ(CertValidityTimes(x509, &start, &end), EFI_SUCCESS);
  EXPECT_EQ(start.Year, 2026);
  EXPECT_EQ(start.Month, 6);
  EXPECT_EQ(start.Day, 1);
  EXPECT_EQ(end.Month, 7);
  // Converting the end back to seconds also covers its hour, minute, second and time zone, which
  // the field checks above leave out.
  EXPECT_EQ(CertEfiTimeToEpochSeconds(&end), spec.not_after);
  X509_free(x509);
}

}  // namespace
}  // namespace cert_store_test
