// What is read of a certificate: the ASN.1 time texts to digits (the UTCTime
// century by the RFC 5280 pivot, only the two forms of their lengths), and
// the fixtures' dates as the openssl command line reads them, against the
// dates the driver prints.

#include <gtest/gtest.h>

#include <Library/MemoryAllocationLib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TrustExpiryDxe.h"
#include "TrustExpiryFixture.h"

namespace trust_expiry_test {
namespace {

using cert_fixtures::EpochSeconds;
using cert_fixtures::TimeForm;

// Checks the conversion to digits and, for accepted texts, the split into year, month and day.
TEST_F(TrustExpiryTest, TimeTextsBecomeFourteenDigitsOrNothing) {
  // Years 49 and 50 stand on either side of the century pivot, and the four-digit years 2051 and
  // 1940 must pass unchanged. The refused texts are of a wrong length (11, 17 or 0 characters), or
  // have the right length of 13 or 15 but a letter among the digits or no final Z.
  const std::pair<const char*, const char*> cases[] = {
      {"491231235959Z", "20491231235959"},   {"500101000000Z", "19500101000000"},
      {"000229120000Z", "20000229120000"},   {"991231235959Z", "19991231235959"},
      {"20510301000000Z", "20510301000000"}, {"19400101000000Z", "19400101000000"},
      {"4912312359Z", nullptr},              {"491231235959+0100", nullptr},
      {"49123123595AZ", nullptr},            {"4912312359590", nullptr},
      {"2051030100000XZ", nullptr},          {"20510301000000.5Z", nullptr},
      {"", nullptr},
  };
  for (const auto& [text, digits] : cases) {
    SCOPED_TRACE(text);
    CHAR8* out = Asn1TimeToDigits(std::strlen(text), text);
    if (digits == nullptr) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, digits);
    CERT_VALIDITY validity{};
    // This frees out, so the digits are compared before it. Passing 2 stores the date in End.
    CertDateToEfiTime(out, &validity, 2);
    EXPECT_EQ(validity.End.Year, std::stoi(std::string(digits, 4)));
    EXPECT_EQ(validity.End.Month, std::stoi(std::string(digits + 4, 2)));
    EXPECT_EQ(validity.End.Day, std::stoi(std::string(digits + 6, 2)));
  }
  // 13 is an accepted length, so only the null pointer can be the reason for the refusal.
  EXPECT_EQ(Asn1TimeToDigits(13, nullptr), nullptr);
}

// Runs a shell command and returns its standard output. An empty result can also mean that the
// command failed, since neither the exit status nor the error output is looked at.
std::string Command(const std::string& command) {
  // The pipe is closed by pclose when the function returns; for a failed popen the pointer is null
  // and pclose is not called.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof(buffer), pipe.get()) != nullptr) out += buffer;
  return out;
}

// Checks the fixture with the openssl command first, so that a wrong date printed by the driver
// cannot come from a badly made certificate.
TEST_F(TrustExpiryTest, TheFixturesDatesAreWhatOpensslReadsAndWhatTheDriverPrints) {
  cert_fixtures::CertSpec spec;
  spec.common_name = "Forms";
  // 2049 is the last year a UTCTime can express, so the end date in 2051 needs the other form and
  // one certificate covers both.
  spec.not_before = EpochSeconds(2049, 12, 31, 23, 59, 59);
  spec.not_before_form = TimeForm::kUtcTime;
  spec.not_after = EpochSeconds(2051, 3, 1);
  spec.not_after_form = TimeForm::kGeneralizedTime;
  cert_fixtures::Cert cert = cert_fixtures::MakeCert(spec);
  // The process id in the name keeps test processes running at the same time from using each
  // other's file.
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("trust-expiry-" + std::to_string(getpid()) + ".der");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // openssl opens it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(cert.der.data()), static_cast<std::streamsize>(cert.der.size()));

  std::string dates = Command(std::string(OPENSSL_COMMAND) + " x509 -inform DER -noout -dates -in " + file.string());
  EXPECT_NE(dates.find("notBefore=Dec 31 23:59:59 2049 GMT"), std::string::npos) << dates;
  EXPECT_NE(dates.find("notAfter=Mar  1 00:00:00 2051 GMT"), std::string::npos) << dates;
  // The dates output looks the same for both time forms. Only asn1parse shows that the certificate
  // really holds one of each.
  std::string parsed = Command(std::string(OPENSSL_COMMAND) + " asn1parse -inform DER -in " + file.string());
  EXPECT_NE(parsed.find("UTCTIME           :491231235959Z"), std::string::npos) << parsed;
  EXPECT_NE(parsed.find("GENERALIZEDTIME   :20510301000000Z"), std::string::npos) << parsed;
  std::filesystem::remove(file);

  PutStore(EntryList(cert.der));
  // The clock stands between the two dates, 59 days before the end (31 in January and 28 in
  // February).
  SetClock(2051, 1, 1);
  EXPECT_EQ(Run(), EFI_SUCCESS);
  // The driver prints month, day and year, so 20491231 appears as 12/31/2049, with the century
  // added from the UTCTime's 49.
  EXPECT_TRUE(Printed("StartTime: 12/31/2049")) << Serial();
  EXPECT_TRUE(Printed("EndTime: 03/01/2051")) << Serial();
}

}  // namespace
}  // namespace trust_expiry_test
