// The certificate step's world: a board with the boot configuration
// block, the LPC/BT interface and the BMC behind it, the flash window with
// the three default db certificates, a DXE core (variables, a real-time
// clock set to 2026-06-15 12:00:00, HII) with the platform's IPMI provider,
// and helpers to write requests and read the stores and the records.

#pragma once

#include <Uefi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CertFixtures.h"
#include "Host/Devices/Bmc/Services/StandardBmcServices.h"
#include "Host/Devices/Flash/FlashImage.h"
#include "Host/Testing/BoardTest.h"

namespace cert_sync_test {

inline bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// One element of a request array.
struct Op {
  std::string operation;
  std::string pem;       // CertificateString, when not empty
  long size = -1;        // Size: -1 for the PEM's length, -2 for none
  std::string type = "PEM";  // CertificateType, when not empty
};

struct Request {
  std::vector<Op> db, dbx, tls, crl;
};

// One entry of a store, as the walk finds it.
struct StoredEntry {
  EFI_GUID type;
  EFI_GUID owner;
  std::vector<uint8_t> data;
};

class CertSyncTest : public host::testing::BoardTest {
 protected:
  CertSyncTest();
  void SetUp() override;
  static const cert_fixtures::Cert& Default(size_t row);
  // A v3 RSA-2048/SHA-256 certificate valid today, distinct per serial.
  static cert_fixtures::Cert GoodCert(long serial);

  static std::string Json(const Request& request);
  static std::string OpsJson(const std::vector<Op>& ops);

  // Runs the step with file 43 holding text.
  void RunStep(const std::string& text);
  // The result file 44 the step wrote, or "" when none was written.
  std::string ResultFile();
  // The operation-log texts since the start, without prefix, time and event
  // code.
  std::vector<std::string> Records();

  std::vector<StoredEntry> Stored(const CHAR16* store) const;
  void PutStore(const CHAR16* store, const std::vector<uint8_t>& data, UINT32 attributes = 7);
  bool StoreExists(const CHAR16* store);

  static std::vector<uint8_t> EntryList(const std::vector<uint8_t>& data, EFI_GUID owner = {});
  static std::string Text(const std::vector<uint8_t>& data);
  static bool Logged(const std::string& text);
  // openssl x509 (or crl) decodes the bytes; the subject or issuer line.
  static std::string OpensslSubject(const std::vector<uint8_t>& data, bool pem, bool crl = false);

  host::BmcModel& bmc();

  host::FlashImage* flash = nullptr;
};

}  // namespace cert_sync_test
