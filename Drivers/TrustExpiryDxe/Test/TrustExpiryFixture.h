// TrustExpiryDxe's world: a DXE core with the variable store, the
// real-time clock and the PCD database (every declared PCD at its default),
// and helpers to fill the TLS CA store, set the clock and the warning
// window, run the driver and read what it printed.

#pragma once

#include <Uefi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CertFixtures.h"
#include "Host/Testing/BoardTest.h"
#include "Host/Testing/CapturedSerialPort.h"

namespace trust_expiry_test {

// Lists and certificates for the store.
std::vector<uint8_t> Bytes(const std::string& text);
// One signature list in the entry format, from the library's encoder.
std::vector<uint8_t> EntryList(const std::vector<uint8_t>& certificate);
// A list by hand: the given header fields over the signatures' bytes.
std::vector<uint8_t> RawList(uint32_t list_size, uint32_t header_size, uint32_t signature_size,
                             const std::vector<uint8_t>& body);
cert_fixtures::Cert Cert(const std::string& common_name, int64_t not_before, int64_t not_after);
// The list of a certificate named "Next" that expires on 2026-07-01,
// within the default window of the fixture's clock.
std::vector<uint8_t> ExpiringList();

class TrustExpiryTest : public host::testing::BoardTest {
 protected:
  TrustExpiryTest();
  void SetUp() override;


  void PutStore(const std::vector<uint8_t>& data);
  void SetClock(int year, int month, int day);
  // OemConfig1 of size bytes (zero but for byte 218 when it holds it), with
  // attributes.
  void PutOemConfig1(uint8_t window, size_t size = 1024, uint32_t attributes = 7);

  // Runs the entry; its status.
  EFI_STATUS Run();
  // The debug output since SetUp, "\r\n" turned to "\n".
  static std::string Serial();
  static bool Printed(const std::string& line);  // a whole line
  static size_t Count(const std::string& text);
  bool Flag();  // PcdCertWarningFlag
};

}  // namespace trust_expiry_test
