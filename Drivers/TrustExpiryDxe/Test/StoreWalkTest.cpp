// The walk over the store: several lists, several signatures a list, more
// than 255 signatures in one list, the stored forms of a certificate, and
// lists that are inconsistent, which end the walk without a fault.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TrustExpiryFixture.h"

namespace trust_expiry_test {
namespace {

using cert_fixtures::EpochSeconds;

// Joins the parts without padding, so each list starts at the byte where the one before it ends.
// The offset expected for an inconsistent list relies on that.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Signatures of one size in one list: the zero owner, then each certificate.
std::vector<uint8_t> ListOf(const std::vector<std::vector<uint8_t>>& certificates) {
  std::vector<uint8_t> body;
  for (const auto& certificate : certificates) {
    body.insert(body.end(), 16, 0);
    body.insert(body.end(), certificate.begin(), certificate.end());
  }
  // The list has one signature size, taken from the first certificate, so the certificates must be
  // of equal length and there must be at least one. Two of 900 bytes give a signature size of 916
  // and a list size of 28 + 2 * 916 = 1860.
  uint32_t signature_size = static_cast<uint32_t>(16 + certificates[0].size());
  return RawList(static_cast<uint32_t>(28 + body.size()), 0, signature_size, body);
}

// A and B are made to one size so that they can share a list; C has a list of its own behind it. C
// ended two weeks before the fixture's clock and is the only one warned of, while all three count
// as checked.
TEST_F(TrustExpiryTest, EveryListAndEverySignatureIsChecked) {
  const int64_t start = EpochSeconds(2025, 1, 1);
  std::vector<uint8_t> a = cert_fixtures::MakeCertOfSize(900, "A", 1).der;
  std::vector<uint8_t> b = cert_fixtures::MakeCertOfSize(900, "B", 2).der;
  std::vector<uint8_t> c = Cert("C", start, EpochSeconds(2026, 6, 1)).der;
  PutStore(Concat({ListOf({a, b}), EntryList(c)}));
  EXPECT_EQ(Run(), EFI_SUCCESS);
  EXPECT_TRUE(Printed("A Certificate Info:"));
  EXPECT_TRUE(Printed("B Certificate Info:"));
  EXPECT_TRUE(Printed("C has expired at 6/1/2026"));
  EXPECT_TRUE(Printed("TlsCaCertificate: 3 certificates checked, 1 warned of, 0 skipped"));
}

TEST_F(TrustExpiryTest, AListOfMoreThan255SignaturesIsWalkedToItsEnd) {
  // Two bytes cannot decode as a certificate, so each signature leaves exactly one failure line to
  // count. An 8-bit counter would see 300 as 44.
  std::vector<std::vector<uint8_t>> junk(300, std::vector<uint8_t>{0xDE, 0xAD});
  PutStore(ListOf(junk));
  EXPECT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Count("The X509 object generation failed"), 300u);
}

TEST_F(TrustExpiryTest, EachStoredFormOfACertificateIsRead) {
  cert_fixtures::Cert cert = Cert("Form", EpochSeconds(2025, 1, 1), EpochSeconds(2026, 7, 1));
  // The NUL is added as a string of length 1, because appending the literal "\0" would add
  // nothing.
  std::string pem_nul = cert.pem + std::string(1, '\0');
  const std::pair<const char*, std::vector<uint8_t>> forms[] = {
      {"DER", cert.der},
      {"PEM with its NUL, as the synchronisation stores it", Bytes(pem_nul)},
      {"PEM without a NUL", Bytes(cert.pem)},
      {"PEM with CRLF", Bytes(cert_fixtures::WithCrlf(cert.pem))},
  };
  for (const auto& [name, data] : forms) {
    SCOPED_TRACE(name);
    // All forms expect the same line, so output left from an earlier form would hide a failure in
    // a later one.
    host::testing::ClearCapturedSerialOutput();
    PutStore(EntryList(data));
    EXPECT_EQ(Run(), EFI_SUCCESS);
    EXPECT_TRUE(Printed("Form will expire at 7/1/2026")) << Serial();
  }
}

// Each bad list stands between two good ones. Good must be warned of, as it comes before the
// damage, and Later must not be reached, since a list with a wrong size gives no reliable start
// for the next.
TEST_F(TrustExpiryTest, AnInconsistentListEndsTheWalkWithoutAFault) {
  const std::vector<uint8_t> good = EntryList(Cert("Good", EpochSeconds(2025, 1, 1), EpochSeconds(2026, 7, 1)).der);
  const std::vector<uint8_t> later = EntryList(Cert("Later", EpochSeconds(2025, 1, 1), EpochSeconds(2026, 7, 1)).der);
  const std::vector<uint8_t> body(64, 0xA5);
  struct Case {
    const char* name;
    std::vector<uint8_t> bad;
  };
  // The body has 64 bytes, so a consistent list is 28 + 64 = 92 long. A header size of 0xFFFFFFF0
  // added to 28 in 32 bits wraps to 12, which would pass a plain comparison with 92. A header size
  // of 65 is one byte too many, and 64 leaves nothing for a signature. Signatures of 40 bytes
  // leave 24 over, and 8 is less than the 16-byte owner.
  const Case cases[] = {
      {"SignatureListSize 0", RawList(0, 0, 80, body)},
      {"a header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"SignatureListSize past the end", RawList(4096, 0, 80, body)},
      {"SignatureListSize below the header", RawList(27, 0, 80, body)},
      {"SignatureHeaderSize that wraps", RawList(28 + 64, 0xFFFFFFF0u, 16, body)},
      {"SignatureHeaderSize past the list", RawList(28 + 64, 65, 16, body)},
      {"SignatureSize 0", RawList(28 + 64, 0, 0, body)},
      {"SignatureSize below the owner", RawList(28 + 64, 0, 8, body)},
      {"signatures that do not fill the list", RawList(28 + 64, 0, 40, body)},
      {"no room for a signature", RawList(28 + 64, 64, 16, body)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::testing::ClearCapturedSerialOutput();
    PutStore(Concat({good, c.bad, later}));
    EXPECT_EQ(Run(), EFI_SUCCESS);
    EXPECT_TRUE(Printed("Good will expire at 7/1/2026")) << Serial();
    // The bad list directly follows Good, so its offset in the store is the size of Good's list.
    EXPECT_TRUE(Printed("TlsCaCertificate: the signature list at offset " + std::to_string(good.size()) +
                        " is inconsistent, the rest is not checked"))
        << Serial();
    EXPECT_EQ(Serial().find("Later"), std::string::npos) << "the walk ended";
  }
}

}  // namespace
}  // namespace trust_expiry_test
