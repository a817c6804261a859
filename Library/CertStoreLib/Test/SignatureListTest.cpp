// Store names, the entry encoder against an independent one (efitools'
// cert-to-efi-sig-list), and the checked walk over well-formed and corrupt
// store contents.

#include <Library/CertStoreLib.h>
#include <Library/MemoryAllocationLib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CertFixtures.h"
#include "CertStoreFixture.h"

namespace cert_store_test {
namespace {

// One signature list as bytes, with any header fields.
std::vector<uint8_t> List(uint32_t list_size, uint32_t header_size, uint32_t signature_size,
                          size_t actual_bytes, uint8_t fill = 0xA5) {
  std::vector<uint8_t> bytes(actual_bytes, fill);
  EFI_GUID type = EFI_CERT_X509_GUID;
  if (bytes.size() >= 16) std::memcpy(bytes.data(), &type, 16);
  auto put = [&bytes](size_t at, uint32_t value) {
    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = uint8_t(value >> (8 * i));
  };
  put(16, list_size);
  put(20, header_size);
  put(24, signature_size);
  return bytes;
}

std::vector<uint8_t> GoodList(size_t data_size, uint8_t fill) {
  return List(uint32_t(44 + data_size), 0, uint32_t(16 + data_size), 44 + data_size, fill);
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

struct WalkResult {
  std::vector<size_t> offsets;
  std::vector<size_t> counts;
  EFI_STATUS status = EFI_SUCCESS;
};

WalkResult Walk(const std::vector<uint8_t>& data) {
  SIGNATURE_LIST_WALK walk;
  SignatureListWalkInit(&walk, data.data(), data.size());
  SIGNATURE_LIST_VIEW view;
  WalkResult result;
  // A walk that did not stop would run on here; the bound makes it a failure.
  for (int guard = 0; guard < 64 && SignatureListWalkNext(&walk, &view); ++guard) {
    result.offsets.push_back(view.Offset);
    result.counts.push_back(view.SignatureCount);
  }
  // Once stopped, it stays stopped.
  EXPECT_FALSE(SignatureListWalkNext(&walk, &view));
  result.status = walk.Status;
  return result;
}

TEST(CertDatabaseGuid, NamesTheFourStoresAndRefusesOthers) {
  struct Case {
    const CHAR16* store;
    EFI_GUID guid;
    UINT32 attributes_after;
  };
  const Case cases[] = {
      {u"db", EFI_IMAGE_SECURITY_DATABASE_GUID, 7},
      {u"dbx", EFI_IMAGE_SECURITY_DATABASE_GUID, 7},
      {u"TlsCaCertificate", EFI_TLS_CA_CERTIFICATE_GUID, 3},
      {u"TlsCaCertificateCrl", TLS_CA_CERTIFICATE_CRL_GUID, 3},
  };
  for (const Case& c : cases) {
    EFI_GUID* guid = nullptr;
    UINT32 attributes = 3;
    ASSERT_EQ(GetCertDatabaseGuid(c.store, &guid, &attributes), EFI_SUCCESS);
    EXPECT_EQ(std::memcmp(guid, &c.guid, sizeof(EFI_GUID)), 0);
    EXPECT_EQ(attributes, c.attributes_after);
  }
  EFI_GUID* guid = nullptr;
  UINT32 attributes = 3;
  for (const CHAR16* other : {u"DB", u"dbt", u"", u"TlsCaCertificateCrlX"}) {
    EXPECT_EQ(GetCertDatabaseGuid(other, &guid, &attributes), EFI_INVALID_PARAMETER);
  }
  EXPECT_EQ(GetCertDatabaseGuid(nullptr, &guid, &attributes), EFI_INVALID_PARAMETER);
  EXPECT_EQ(attributes, 3u);
}

// The entry format is what efitools writes for a certificate with a zero
// owner GUID.
TEST_F(CertStoreTest, EntryListMatchesCertToEfiSigList) {
  for (cert_fixtures::KeyKind key : {cert_fixtures::KeyKind::kRsa2048, cert_fixtures::KeyKind::kEcP256}) {
    cert_fixtures::CertSpec spec;
    spec.key = key;
    cert_fixtures::Cert cert = cert_fixtures::MakeCert(spec);
    std::string pem_path = ScratchPath("cert.pem");
    std::string esl_path = ScratchPath("cert.esl");
    WriteFile(pem_path, cert.pem);
    ASSERT_EQ(Run(std::string(CERT_TO_EFI_SIG_LIST) + " -g 00000000-0000-0000-0000-000000000000 " +
                  pem_path + " " + esl_path),
              0);
    std::vector<uint8_t> expected = ReadFile(esl_path);

    VOID* list = nullptr;
    UINTN list_size = 0;
    ASSERT_EQ(BuildCertEntryList(nullptr, cert.der.data(), cert.der.size(), &list, &list_size),
              EFI_SUCCESS);
    std::vector<uint8_t> ours(static_cast<uint8_t*>(list), static_cast<uint8_t*>(list) + list_size);
    FreePool(list);
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(list_size, cert.der.size() + 44);
  }
}

TEST(CertEntryList, RefusesWhatDoesNotFit) {
  uint8_t data[4] = {1, 2, 3, 4};
  std::vector<uint8_t> buffer(48);
  EXPECT_EQ(WriteCertEntryList(buffer.data(), 47, nullptr, data, 4), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(WriteCertEntryList(buffer.data(), 48, nullptr, data, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(WriteCertEntryList(buffer.data(), 48, nullptr, nullptr, 4), EFI_INVALID_PARAMETER);
  EFI_GUID owner = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  ASSERT_EQ(WriteCertEntryList(buffer.data(), 48, &owner, data, 4), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(buffer.data() + 28, &owner, 16), 0);
  EXPECT_EQ(std::memcmp(buffer.data() + 44, data, 4), 0);
}

TEST(SignatureListWalk, VisitsEveryListAndSignature) {
  // Two lists in the entry format, then one with a 4-byte header and two
  // 20-byte signatures.
  std::vector<uint8_t> third = List(28 + 4 + 40, 4, 20, 72, 0x33);
  std::vector<uint8_t> data = Concat({GoodList(10, 0x11), GoodList(3, 0x22), third});
  WalkResult result = Walk(data);
  EXPECT_EQ(result.status, EFI_SUCCESS);
  EXPECT_EQ(result.offsets, (std::vector<size_t>{0, 54, 101}));
  EXPECT_EQ(result.counts, (std::vector<size_t>{1, 1, 2}));

  SIGNATURE_LIST_WALK walk;
  SIGNATURE_LIST_VIEW view;
  SignatureListWalkInit(&walk, data.data(), data.size());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(SignatureListWalkNext(&walk, &view));
  const UINT8* bytes = nullptr;
  UINTN size = 0;
  ASSERT_TRUE(SignatureListGetSignature(&view, 1, nullptr, &bytes, &size));
  EXPECT_EQ(bytes, data.data() + 101 + 28 + 4 + 20 + 16);
  EXPECT_EQ(size, 4u);
  EXPECT_FALSE(SignatureListGetSignature(&view, 2, nullptr, &bytes, &size));

  EXPECT_EQ(Walk({}).status, EFI_SUCCESS);
  EXPECT_TRUE(Walk({}).offsets.empty());
}

// Each corrupt content ends the walk at the first bad list: the good list in
// front of it is still visited, nothing after it is, and nothing is read
// past the data (the sanitizers would say so).
TEST(SignatureListWalk, StopsAtTheFirstInconsistency) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bad;
  };
  const Case cases[] = {
      {"SignatureSize below the owner GUID", List(44, 0, 15, 44)},
      {"SignatureSize 0", List(44, 0, 0, 44)},
      {"a list running past the data", List(200, 0, 16 + 100, 60)},
      {"a zero list size", List(0, 0, 16, 44)},
      {"a list size below its header", List(27, 0, 16, 44)},
      {"a short tail", std::vector<uint8_t>(27, 0xEE)},
      {"a header larger than the list", List(44, 17, 16, 44)},
      {"a header size that would wrap", List(44, 0xFFFFFFF0u, 16, 44)},
      {"no room for a signature", List(28, 0, 16, 28)},
      {"room not a whole number of signatures", List(28 + 30, 0, 20, 58)},
      {"a signature size larger than the list", List(44, 0, 0xFFFFFFFFu, 44)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad list ends the buffer, so that reading past it is caught.
    WalkResult result = Walk(Concat({GoodList(8, 0x11), c.bad}));
    EXPECT_EQ(result.status, EFI_VOLUME_CORRUPTED);
    EXPECT_EQ(result.offsets, (std::vector<size_t>{0}));
    // The same content after a good list and before another one: the one
    // behind it is never reached.
    std::vector<uint8_t> longer = Concat({GoodList(8, 0x11), c.bad, GoodList(8, 0x44)});
    WalkResult behind = Walk(longer);
    EXPECT_EQ(behind.status, EFI_VOLUME_CORRUPTED);
    EXPECT_EQ(behind.offsets, (std::vector<size_t>{0}));
  }
}

}  // namespace
}  // namespace cert_store_test
