/*
 * Builds self-signed certificates and signed revocation lists in memory and returns each one as
 * both DER bytes and PEM text. A spec picks a cached key, the fields are filled in, and signing
 * comes last because the signature covers everything set before it. The size-exact variant calls
 * the ordinary certificate builder repeatedly with different padding until the encoding fits.
 * OpenSSL calls that are checked throw std::runtime_error on failure.
 */
#include "CertFixtures.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>

namespace cert_fixtures {
namespace {

// Lets unique_ptr release keys through OpenSSL, since delete does not fit an EVP_PKEY.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// The static map owns the keys, so callers must not free what they get. Reuse matters because RSA
// generation is slow and MakeCertOfSize signs many certificates in a row.
EVP_PKEY* Key(KeyKind kind) {
  static std::map<KeyKind, std::unique_ptr<EVP_PKEY, KeyFree>> keys;
  auto found = keys.find(kind);
  if (found != keys.end()) return found->second.get();
  EVP_PKEY* key = nullptr;
  switch (kind) {
    case KeyKind::kRsa2048:
      // The bit count is a variadic argument that OpenSSL reads as size_t; a plain int would have
      // the wrong type there.
      key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048});
      break;
    case KeyKind::kRsa1024:
      key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{1024});
      break;
    case KeyKind::kEcP256:
      key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
      break;
  }
  if (key == nullptr) throw std::runtime_error("key generation failed");
  // Stored after the null check, so a failed generation leaves no entry and a later call tries
  // again.
  keys[kind].reset(key);
  return key;
}

const EVP_MD* Md(Digest digest) {
  switch (digest) {
    case Digest::kSha1:
      return EVP_sha1();
    case Digest::kSha384:
      return EVP_sha384();
    default:
      return EVP_sha256();
  }
}

// Takes any callable that writes to a BIO, so certificates and revocation lists share it. The text
// is copied before BIO_free because data points into the BIO's memory.
template <typename Write>
std::string PemOf(Write write) {
  BIO* bio = BIO_new(BIO_s_mem());
  write(bio);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(size));
  BIO_free(bio);
  return text;
}

// Expects OpenSSL's convention of 1 for success. Results of another kind, such as pointers or
// lengths, are turned into 1 or 0 by the caller first.
void Check(int ok, const char* what) {
  if (ok != 1) throw std::runtime_error(std::string("fixture: ") + what + " failed");
}

// Sets a validity time (set1 copies it) in the form the spec asks for.
void SetTime(X509* x509, bool not_before, int64_t seconds, const std::string& text, TimeForm form) {
  ASN1_TIME* time = nullptr;
  // Given text takes precedence over seconds and is stored unparsed, which lets a test make times
  // that are not valid dates.
  if (!text.empty()) {
    time = ASN1_STRING_type_new(form == TimeForm::kGeneralizedTime ? V_ASN1_GENERALIZEDTIME : V_ASN1_UTCTIME);
    // The conditional applies to the whole && expression, so a failed allocation yields 0 without
    // reaching ASN1_STRING_set.
    Check(time != nullptr && ASN1_STRING_set(time, text.data(), static_cast<int>(text.size())) == 1 ? 1 : 0,
          "time text");
  } else if (form == TimeForm::kUtcTime) {
    time = ASN1_UTCTIME_set(nullptr, static_cast<time_t>(seconds));
  } else if (form == TimeForm::kGeneralizedTime) {
    time = ASN1_GENERALIZEDTIME_set(nullptr, static_cast<time_t>(seconds));
  } else {
    time = ASN1_TIME_set(nullptr, static_cast<time_t>(seconds));
  }
  Check(time != nullptr ? 1 : 0, not_before ? "notBefore" : "notAfter");
  Check(not_before ? X509_set1_notBefore(x509, time) : X509_set1_notAfter(x509, time), "validity");
  ASN1_STRING_free(time);
}

}  // namespace

// timegm reads the fields as UTC, so the result does not depend on the time zone of the machine
// running the tests.
int64_t EpochSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return static_cast<int64_t>(timegm(&parts));
}

Cert MakeCert(const CertSpec& spec) {
  EVP_PKEY* key = Key(spec.key);
  X509* x509 = X509_new();
  // The encoded version is one less than the usual name: 3 is stored as 2, and 1 as 0.
  Check(X509_set_version(x509, spec.version - 1), "version");
  ASN1_INTEGER_set(X509_get_serialNumber(x509), spec.serial);
  SetTime(x509, true, spec.not_before, spec.not_before_text, spec.not_before_form);
  SetTime(x509, false, spec.not_after, spec.not_after_text, spec.not_after_form);
  // This is the certificate's own name object, so entries added to it change the subject directly
  // and it must not be freed.
  X509_NAME* name = X509_get_subject_name(x509);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Fixture Works"), -1, -1, 0);
  if (spec.with_common_name) {
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(spec.common_name.c_str()),
                               -1, -1, 0);
  }
  // The subject is complete at this point and is copied as the issuer. With the same key signing
  // below, the certificate is self-signed.
  Check(X509_set_issuer_name(x509, name), "issuer");
  Check(X509_set_pubkey(x509, key), "public key");
  // Extensions exist only in v3, so padding has no effect on a v1 certificate.
  if (spec.version == 3) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x509, x509, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    // X509_add_ext stores a copy, so the extension is freed here; -1 appends it at the end.
    X509_add_ext(x509, ext, -1);
    X509_EXTENSION_free(ext);
    if (spec.padding > 0) {
      std::string comment(spec.padding, 'p');
      ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_netscape_comment, comment.c_str());
      X509_add_ext(x509, ext, -1);
      X509_EXTENSION_free(ext);
    }
  }
  // X509_sign returns the signature length, 256 for RSA-2048, and 0 on failure, hence the
  // comparison before Check.
  Check(X509_sign(x509, key, Md(spec.digest)) > 0 ? 1 : 0, "signing");

  Cert cert;
  int size = i2d_X509(x509, nullptr);
  cert.der.resize(static_cast<size_t>(size));
  // i2d_X509 moves out past the written bytes, so it gets a separate pointer into the vector,
  // which the first call has sized.
  unsigned char* out = cert.der.data();
  i2d_X509(x509, &out);
  cert.pem = PemOf([x509](BIO* bio) { PEM_write_bio_X509(bio, x509); });
  X509_free(x509);
  return cert;
}

// Measures a certificate with one padding byte, then searches near the padding that should close
// the gap. Up to three dots are added to the common name when a size is skipped. It throws if no
// attempt fits, also when size is smaller than the base certificate.
Cert MakeCertOfSize(size_t size, const std::string& common_name, long serial) {
  CertSpec spec;
  spec.common_name = common_name;
  spec.serial = serial;
  spec.padding = 1;
  // An RSA signature is as long as the modulus, so the size moves with the
  // padding alone, a byte a byte except where a length field grows and a
  // value is skipped; a longer name then steps over the gap.
  for (size_t extra = 0; extra < 4; ++extra) {
    spec.common_name = common_name + std::string(extra, '.');
    spec.padding = 1;
    long base = static_cast<long>(MakeCert(spec).der.size());
    long wanted = static_cast<long>(size);
    // The base already holds one padding byte, so plain growth needs wanted - base + 1. Length
    // fields that grow take some of the gap, so the search starts lower: for a base of 800 and a
    // wanted size of 1000 it tries 176 to 201.
    for (long padding = std::max(1L, wanted - base - 24); padding <= wanted - base + 1; ++padding) {
      spec.padding = static_cast<size_t>(padding);
      Cert cert = MakeCert(spec);
      if (cert.der.size() == size) return cert;
      // More padding cannot make the encoding shorter, so once past the target the next name
      // length is tried.
      if (cert.der.size() > size) break;
    }
  }
  throw std::runtime_error("fixture: could not reach the certificate size");
}

Crl MakeCrl(const CrlSpec& spec) {
  EVP_PKEY* key = Key(KeyKind::kRsa2048);
  X509_CRL* crl = X509_CRL_new();
  // Version 2 is stored as 1. A v1 list leaves the field unset, since its encoding has none.
  if (spec.version == 2) Check(X509_CRL_set_version(crl, 1), "CRL version");
  X509_NAME* name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(spec.issuer.c_str()), -1, -1, 0);
  Check(X509_CRL_set_issuer_name(crl, name), "CRL issuer");
  X509_NAME_free(name);
  ASN1_TIME* time = ASN1_TIME_set(nullptr, static_cast<time_t>(spec.last_update));
  X509_CRL_set1_lastUpdate(crl, time);
  // The set1 call above made a copy, so the same time object can be given a new value without
  // changing lastUpdate.
  ASN1_TIME_set(time, static_cast<time_t>(spec.next_update));
  X509_CRL_set1_nextUpdate(crl, time);
  for (long serial : spec.revoked_serials) {
    X509_REVOKED* revoked = X509_REVOKED_new();
    ASN1_INTEGER* number = ASN1_INTEGER_new();
    ASN1_INTEGER_set(number, serial);
    X509_REVOKED_set_serialNumber(revoked, number);
    ASN1_INTEGER_free(number);
    // The object still holds nextUpdate on the first pass, so it is set back to date the
    // revocation at lastUpdate.
    ASN1_TIME_set(time, static_cast<time_t>(spec.last_update));
    X509_REVOKED_set_revocationDate(revoked, time);
    // The add0 call hands revoked over to the list, which frees it later. The serial number was
    // copied into the entry, so that one is freed above.
    X509_CRL_add0_revoked(crl, revoked);
  }
  ASN1_TIME_free(time);
  // Sorting changes the order of the encoded entries, so it has to happen before signing.
  X509_CRL_sort(crl);
  Check(X509_CRL_sign(crl, key, Md(spec.digest)) > 0 ? 1 : 0, "CRL signing");

  Crl out;
  int size = i2d_X509_CRL(crl, nullptr);
  out.der.resize(static_cast<size_t>(size));
  unsigned char* cursor = out.der.data();
  i2d_X509_CRL(crl, &cursor);
  out.pem = PemOf([crl](BIO* bio) { PEM_write_bio_X509_CRL(bio, crl); });
  X509_CRL_free(crl);
  return out;
}

// Puts a carriage return before each newline without looking at what precedes it, so the input
// should have plain "\n" ends; "\r\n" would become "\r\r\n".
std::string WithCrlf(const std::string& pem) {
  std::string out;
  for (char c : pem) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace cert_fixtures
