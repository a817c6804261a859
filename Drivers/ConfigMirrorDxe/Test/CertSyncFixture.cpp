/*
 * Drives the certificate step from a request to its visible effects on a simulated board. SetUp
 * programs the default certificates into flash; a test then turns a Request into JSON and hands it
 * to RunStep, which places it in the BMC's file store before calling the step. The effects are
 * read back from the BMC's file writes and operation log, the variable store and the captured
 * serial output. Stores can also be filled directly, and their bytes are decoded here by a
 * separate walk or by the openssl tool, so that the step's own parser does not vouch for its
 * output.
 */
#include "CertSyncFixture.h"

#include <BmcFiles.h>
#include <Library/CertStoreLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "CertSync.h"
#include "Host/Devices/Bmc/BmcPart.h"
#include "Host/Devices/Flash/FlashPart.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Library/PlatformSupportLib/BmcChannelInternal.h"

namespace cert_sync_test {

// The certificates are made on the first call and kept for the whole process, so a test compares
// against the same bytes that SetUp programmed. A row above 2 throws, so a larger
// DEFAULT_DB_CERT_COUNT needs another entry here.
const cert_fixtures::Cert& CertSyncTest::Default(size_t row) {
  static const std::array<cert_fixtures::Cert, 3> defaults = {
      cert_fixtures::MakeCertOfSize(1017, "Default Key 1", 101),
      cert_fixtures::MakeCertOfSize(1556, "Default Key 2", 102),
      cert_fixtures::MakeCertOfSize(1398, "Default Key 3", 103),
  };
  return defaults.at(row);
}

cert_fixtures::Cert CertSyncTest::GoodCert(long serial) {
  cert_fixtures::CertSpec spec;
  spec.serial = serial;
  spec.common_name = "TLS CA " + std::to_string(serial);
  return cert_fixtures::MakeCert(spec);
}

CertSyncTest::CertSyncTest()
    : BoardTest({{"bootConfigBlock", "bmc", "ipmi", "flash", "rtc"},
                 R"({"ipmi": {"pollCount": 20}, "rtc": "2026-06-15T12:00:00"})"}) {}

void CertSyncTest::SetUp() {
  BoardTest::SetUp();
  flash = &part<host::FlashPart>().flash();
  // The board has to exist before its flash part can be looked up, hence the base SetUp first.
  for (size_t row = 0; row < DEFAULT_DB_CERT_COUNT; ++row) {
    flash->Program(gDefaultDbCertTable[row].FlashOffset, Default(row).der);
  }
  IpmiInterfaceLibForgetProtocol();
  // Cleared last, so that Logged finds nothing printed during the setup.
  host::testing::ClearCapturedSerialOutput();
}

host::BmcModel& CertSyncTest::bmc() { return part<host::BmcPart>().bmc(); }

namespace {

// Covers the line breaks of a PEM text, quotes and backslashes. Other control characters pass
// unchanged and would make the JSON invalid.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string CertSyncTest::OpsJson(const std::vector<Op>& ops) {
  std::string out = "[";
  for (size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    if (i) out += ",";
    out += "{\"Operation\":\"" + op.operation + "\"";
    if (op.size != -2) {
      // The length is that of the raw PEM, before escaping: "A", a newline and "B" give Size 3
      // although four characters stand in the JSON. Sizes other than -1 and -2 are written as
      // given, so a request can carry a wrong one.
      long size = op.size == -1 ? static_cast<long>(op.pem.size()) : op.size;
      out += ",\"Size\":" + std::to_string(size);
    }
    if (!op.pem.empty()) out += ",\"CertificateString\":\"" + Escape(op.pem) + "\"";
    if (!op.type.empty()) out += ",\"CertificateType\":\"" + op.type + "\"";
    out += "}";
  }
  return out + "]";
}

// The four arrays are present even when empty, as [].
std::string CertSyncTest::Json(const Request& r) {
  return "{\"SecureBoot\":{\"SecureBootDataBases\":{\"db\":{\"Certificates\":" + OpsJson(r.db) +
         "},\"dbx\":{\"Certificates\":" + OpsJson(r.dbx) + "}}},\"Boot\":{\"Certificates\":" +
         OpsJson(r.tls) + ",\"Crl\":" + OpsJson(r.crl) + "}}";
}

void CertSyncTest::RunStep(const std::string& text) {
  bmc().Service<host::BmcFileStore>().SetFile(BMC_FILE_CERT_REQUEST, text);
  SyncCertificatesWithBmc();
}

std::string CertSyncTest::ResultFile() {
  for (const host::BmcFileWrite& write : bmc().Service<host::BmcFileStore>().FileWrites()) {
    // Incomplete transfers are skipped and the first complete one in the list is returned, so a
    // test that runs the step twice does not get the later result here.
    if (write.file == BMC_FILE_CERT_RESULT && write.complete) return Text(write.content);
  }
  return "";
}

std::vector<std::string> CertSyncTest::Records() {
  std::vector<std::string> out;
  for (const host::OperationLogRecord& record : bmc().Service<host::BmcOperationLog>().Records()) {
    std::string text = record.text;
    // The prefix is 20 characters long, so the search starts inside the time field and stops at
    // its closing bracket. With a one-character time the bracket is at 21, and a text "Done" spans
    // 22 to 25, with the event code at 26: 26 - 21 - 1 = 4 characters.
    size_t time_end = text.find('>', std::string("BIOS,<Admin><Local><").size());
    size_t code = text.find(", EvtCode:21700BE1.\n");
    EXPECT_NE(code, std::string::npos) << "every certificate record is flagged as an error";
    EXPECT_EQ(record.type, 0);
    out.push_back(text.substr(time_end + 1, code - time_end - 1));
  }
  return out;
}

std::vector<StoredEntry> CertSyncTest::Stored(const CHAR16* store) const {
  std::vector<StoredEntry> entries;
  VOID* data = nullptr;
  UINTN size = 0;
  // A failed read looks the same as an empty store; StoreExists tells whether the variable is
  // there.
  if (EFI_ERROR(ReadCertStore(store, &data, &size, nullptr))) return entries;
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  gBS->FreePool(data);
  // An independent walk: the lists must be in the entry format exactly.
  size_t at = 0;
  // 44 bytes are the 28-byte signature list header plus the 16-byte owner GUID. A certificate of
  // 1017 bytes gives a signature size of 1033 and a list size of 1061.
  while (at + 44 <= bytes.size()) {
    StoredEntry entry;
    uint32_t list_size, header_size, signature_size;
    std::memcpy(&entry.type, &bytes[at], 16);
    std::memcpy(&list_size, &bytes[at + 16], 4);
    std::memcpy(&header_size, &bytes[at + 20], 4);
    std::memcpy(&signature_size, &bytes[at + 24], 4);
    EXPECT_EQ(header_size, 0u);
    // Holds only when a list carries exactly one signature and no extra header.
    EXPECT_EQ(signature_size + 28, list_size);
    // Stops before reading past the end, and the minimum of 44 keeps the walk moving forward. The
    // final size check then reports the bytes left over.
    if (list_size < 44 || at + list_size > bytes.size()) break;
    std::memcpy(&entry.owner, &bytes[at + 28], 16);
    entry.data.assign(bytes.begin() + at + 44, bytes.begin() + at + list_size);
    entries.push_back(entry);
    at += list_size;
  }
  EXPECT_EQ(at, bytes.size());
  return entries;
}

void CertSyncTest::PutStore(const CHAR16* store, const std::vector<uint8_t>& data,
                            UINT32 attributes) {
  EFI_GUID* guid = nullptr;
  // A failed ASSERT leaves this helper but not the calling test.
  ASSERT_EQ(GetCertDatabaseGuid(store, &guid, nullptr), EFI_SUCCESS);
  variables().Put(store, *guid, attributes, data);
}

bool CertSyncTest::StoreExists(const CHAR16* store) {
  EFI_GUID* guid = nullptr;
  GetCertDatabaseGuid(store, &guid, nullptr);
  return variables().Find(store, *guid) != nullptr;
}

std::vector<uint8_t> CertSyncTest::EntryList(const std::vector<uint8_t>& data, EFI_GUID owner) {
  std::vector<uint8_t> list(44 + data.size());
  EXPECT_EQ(WriteCertEntryList(list.data(), list.size(), &owner, data.data(), data.size()),
            EFI_SUCCESS);
  return list;
}

std::string CertSyncTest::Text(const std::vector<uint8_t>& data) {
  return std::string(data.begin(), data.end());
}

bool CertSyncTest::Logged(const std::string& text) {
  return host::testing::CapturedSerialOutput().find(text) != std::string::npos;
}

std::string CertSyncTest::OpensslSubject(const std::vector<uint8_t>& data, bool pem, bool crl) {
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("cert-sync-" + std::to_string(getpid()) + ".bin");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before openssl opens it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // Error output is dropped and the exit status is not looked at: bytes that openssl rejects show
  // up as an empty string.
  std::string command = std::string(OPENSSL_COMMAND) + (crl ? " crl" : " x509") + " -inform " +
                        (pem ? "PEM" : "DER") + " -noout " + (crl ? "-issuer" : "-subject") +
                        " -in " + file.string() + " 2>/dev/null";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  std::filesystem::remove(file);
  return output;
}

}  // namespace cert_sync_test
