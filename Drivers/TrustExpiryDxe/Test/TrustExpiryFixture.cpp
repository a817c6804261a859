/*
 * Prepares the variables, clock and settings that the certificate check reads, runs its entry and
 * reads back the results. Free functions build store contents, either well formed through the
 * library's encoder or field by field for broken lists. The fixture's methods put them into the
 * simulated variable store, and Run then calls the driver directly. Results come from the captured
 * serial text, which is shared by all the readers and grows until it is cleared, and from the PCD
 * database. A test that runs the driver several times must clear the text between runs.
 */
#include "TrustExpiryFixture.h"

#include <Library/CertStoreLib.h>
#include <Library/MemoryAllocationLib.h>
#include <OemSetupVariables.h>
#include <PlatformPcdTokens.h>

#include <cstring>

#include "Host/Testing/CapturedSerialPort.h"
#include "TrustExpiryDxe.h"

namespace trust_expiry_test {

// The clock starts at noon on 2026-06-15, and the tests count their days from there: the end of
// "Next" on 2026-07-01 is 16 days away.
TrustExpiryTest::TrustExpiryTest()
    : BoardTest({{"variables", "rtc", "pcds"}, R"({"rtc": "2026-06-15T12:00:00"})"}) {}

void TrustExpiryTest::SetUp() {
  BoardTest::SetUp();
  // Cleared after the base set-up, so that nothing printed while the board starts is taken for the
  // driver's output.
  host::testing::ClearCapturedSerialOutput();
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> EntryList(const std::vector<uint8_t>& certificate) {
  VOID* list = NULL;
  UINTN size = 0;
  EXPECT_EQ(BuildCertEntryList(NULL, certificate.data(), certificate.size(), &list, &size), EFI_SUCCESS);
  std::vector<uint8_t> out(static_cast<uint8_t*>(list), static_cast<uint8_t*>(list) + size);
  // The encoder returns the list in pool memory that the caller owns, so it is copied into the
  // vector first and then freed.
  FreePool(list);
  return out;
}

std::vector<uint8_t> RawList(uint32_t list_size, uint32_t header_size, uint32_t signature_size,
                                              const std::vector<uint8_t>& body) {
  // The header is 28 bytes: the type GUID at 0, then the list, header and signature sizes at 16,
  // 20 and 24. The sizes are written as given and not compared with the body, which is what allows
  // inconsistent lists.
  std::vector<uint8_t> out(28, 0);
  std::memcpy(out.data(), &gEfiCertX509Guid, 16);
  std::memcpy(&out[16], &list_size, 4);
  std::memcpy(&out[20], &header_size, 4);
  std::memcpy(&out[24], &signature_size, 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

cert_fixtures::Cert Cert(const std::string& common_name, int64_t not_before, int64_t not_after) {
  cert_fixtures::CertSpec spec;
  spec.common_name = common_name;
  spec.not_before = not_before;
  spec.not_after = not_after;
  return cert_fixtures::MakeCert(spec);
}

std::vector<uint8_t> ExpiringList() {
  return EntryList(Cert("Next", cert_fixtures::EpochSeconds(2025, 1, 1), cert_fixtures::EpochSeconds(2026, 7, 1)).der);
}

void TrustExpiryTest::PutStore(const std::vector<uint8_t>& data) {
  variables().Put(CERT_STORE_TLS_CA, gEfiTlsCaCertificateGuid, CERT_STORE_TLS_ATTRIBUTES, data);
}

void TrustExpiryTest::SetClock(int year, int month, int day) {
  // The time of day is fixed at noon, so a certificate that ends at 23:00 on the same day has not
  // yet ended by the clock.
  EFI_TIME time = {static_cast<UINT16>(year), static_cast<UINT8>(month), static_cast<UINT8>(day), 12, 0, 0, 0,
                   0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
  rtc().Set(time);
}

void TrustExpiryTest::PutOemConfig1(uint8_t window, size_t size, uint32_t attributes) {
  std::vector<uint8_t> data(size, 0);
  // A record too short to reach the window byte stays all zero, and the window is dropped.
  if (size > OEM_CONFIG1_CERTIFICATE_WARNING_TIME) data[OEM_CONFIG1_CERTIFICATE_WARNING_TIME] = window;
  variables().Put(OEM_CONFIG1_NAME, gOemConfig1Guid, attributes, data);
}

EFI_STATUS TrustExpiryTest::Run() { return CheckTlsCaCertificates(NULL, NULL); }

std::string TrustExpiryTest::Serial() { return host::testing::CapturedSerialText(); }

bool TrustExpiryTest::Printed(const std::string& line) { return host::testing::CapturedSerialLine(line); }

size_t TrustExpiryTest::Count(const std::string& text) {
  std::string serial = Serial();
  size_t count = 0;
  // The search moves on by one character, so overlapping occurrences would be counted too.
  for (size_t at = serial.find(text); at != std::string::npos; at = serial.find(text, at + 1)) ++count;
  return count;
}

bool TrustExpiryTest::Flag() { return core().pcds().Value(PCD_TOKEN_CERT_WARNING_FLAG) != 0; }

}  // namespace trust_expiry_test
