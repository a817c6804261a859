// The expiry check, one table over the validity window, the clock and the
// warning window: the lines printed and PcdCertWarningFlag. Then what skips
// one certificate and lets the next be checked: no common name, a
// certificate that does not decode, a clock that cannot be read, validity
// times of another form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host/Testing/CaseNames.h"
#include "TrustExpiryFixture.h"

namespace trust_expiry_test {
namespace {

using cert_fixtures::EpochSeconds;
using cert_fixtures::TimeForm;

// One row of the table: the validity of a single certificate named "CA", the clock, the stored
// window and what the driver must then print. The lines are those that must be present; other
// output is allowed.
struct ExpiryCase {
  const char* name;
  int64_t not_before;
  int64_t not_after;
  TimeForm not_before_form;
  TimeForm not_after_form;
  int clock[3];  // year, month, day
  // A stored byte of 0 cannot be expressed by a row, since 0 means that the variable is left
  // absent.
  int window;    // OemConfig1 byte 218; 0: no OemConfig1 (90 days)
  std::vector<std::string> lines;
  bool warned;
};

const int64_t kJan2025 = EpochSeconds(2025, 1, 1);

// The rows sit on the edges of the rule. From 6/15 to 7/15 is 15 + 15 = 30 days, which is still
// inside a window of 30, while 7/16 gives 31 and raises nothing. An end on the clock's own day
// counts as expired 0 days, even at 23:00. UTCTime years turn at 50, so 49 is 2049 and 50 is 1950.
// Equal start and end days are reported like a reversed validity, with a difference of 0. The info
// lines pad months and days to two digits; the warning lines do not.
const ExpiryCase kExpiryCases[] = {
    {"expires in exactly the window", kJan2025, EpochSeconds(2026, 7, 15, 8), TimeForm::kAuto, TimeForm::kAuto,
     {2026, 6, 15}, 30,
     {"CA Certificate Info:", "StartTime: 01/01/2025", "EndTime: 07/15/2026", "The Certificate will expire in 30 days.",
      "CA will expire at 7/15/2026"},
     true},
    {"a day beyond the window", kJan2025, EpochSeconds(2026, 7, 16), TimeForm::kAuto, TimeForm::kAuto,
     {2026, 6, 15}, 30, {"The Certificate will expire in 31 days."}, false},
    {"expired", kJan2025, EpochSeconds(2026, 6, 1, 23, 59, 59), TimeForm::kAuto, TimeForm::kAuto, {2026, 6, 15}, 0,
     {"The Certificate has expired 14 days.", "CA has expired at 6/1/2026"}, true},
    {"ends today, later in the day: dates only", kJan2025, EpochSeconds(2026, 6, 15, 23), TimeForm::kAuto,
     TimeForm::kAuto, {2026, 6, 15}, 0, {"The Certificate has expired 0 days.", "CA has expired at 6/15/2026"},
     true},
    {"UTCTime 491231 is 2049", kJan2025, EpochSeconds(2049, 12, 31, 23, 59, 59), TimeForm::kAuto,
     TimeForm::kUtcTime, {2049, 12, 1}, 0,
     {"EndTime: 12/31/2049", "The Certificate will expire in 30 days.", "CA will expire at 12/31/2049"}, true},
    {"UTCTime 500101 is 1950, long expired", EpochSeconds(1940, 1, 1), EpochSeconds(1950, 1, 1),
     TimeForm::kGeneralizedTime, TimeForm::kUtcTime, {2026, 6, 15}, 0,
     {"StartTime: 01/01/1940", "EndTime: 01/01/1950", "The Certificate has expired 27924 days.",
      "CA has expired at 1/1/1950"},
     true},
    {"GeneralizedTime after 2050", kJan2025, EpochSeconds(2051, 3, 1), TimeForm::kAuto, TimeForm::kAuto,
     {2051, 1, 15}, 0, {"EndTime: 03/01/2051", "The Certificate will expire in 45 days.", "CA will expire at 3/1/2051"},
     true},
    {"start and end on one day", EpochSeconds(2026, 7, 1), EpochSeconds(2026, 7, 1, 12), TimeForm::kAuto,
     TimeForm::kAuto, {2026, 6, 15}, 0,
     {"CA's end time is earlier 0 days than start time",
      "CA 's start time is greater than the end time. Start at 7/1/2026 end at 7/1/2026"},
     false},
    {"end before start", EpochSeconds(2027, 1, 2), EpochSeconds(2026, 12, 31), TimeForm::kAuto, TimeForm::kAuto,
     {2026, 6, 15}, 0, {"CA's end time is earlier 2 days than start time"}, false},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the raw
// bytes of the struct, so it has to stay in the namespace of ExpiryCase.
void PrintTo(const ExpiryCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds only GetParam. TestWithParam would bring in testing::Test a second time,
// since the fixture already derives from it.
class ExpiryTableTest : public TrustExpiryTest, public ::testing::WithParamInterface<ExpiryCase> {};

// Store, clock and window must all be in place before Run, because the entry makes its whole pass
// over the store in that one call.
TEST_P(ExpiryTableTest, LinesAndFlag) {
  const ExpiryCase& c = GetParam();
  cert_fixtures::CertSpec spec;
  spec.common_name = "CA";
  spec.not_before = c.not_before;
  spec.not_after = c.not_after;
  spec.not_before_form = c.not_before_form;
  spec.not_after_form = c.not_after_form;
  PutStore(EntryList(cert_fixtures::MakeCert(spec).der));
  SetClock(c.clock[0], c.clock[1], c.clock[2]);
  // Without the variable the driver falls back to 90 days, which is how the rows with an end 30 or
  // 45 days away come to be warned of.
  if (c.window != 0) PutOemConfig1(static_cast<uint8_t>(c.window));

  EXPECT_EQ(Run(), EFI_SUCCESS);
  // Each text is looked for as a whole line, on its own, so the order of the lines is not checked.
  for (const std::string& line : c.lines) EXPECT_TRUE(Printed(line)) << line << "\n" << Serial();
  EXPECT_EQ(Flag(), c.warned);
  // Only the warning line itself is ruled out. The countdown "will expire in 31 days." may still
  // appear, as it does for the row one day beyond its window, and the texts searched for here end
  // in "at" to tell the two apart.
  if (!c.warned) {
    EXPECT_EQ(Serial().find(" will expire at "), std::string::npos) << Serial();
    EXPECT_EQ(Serial().find(" has expired at "), std::string::npos) << Serial();
  }
}

// Each row becomes a test of its own, so a failing row does not keep the others from running.
INSTANTIATE_TEST_SUITE_P(Certificates, ExpiryTableTest, ::testing::ValuesIn(kExpiryCases),
                         host::testing::CaseName<ExpiryCase>);

// Each case puts a list that must be skipped in front of a good one, so the warning for "Next" can
// appear only if the walk went on after the skip.
TEST_F(TrustExpiryTest, WhatSkipsOneCertificateLeavesTheNextChecked) {
  cert_fixtures::CertSpec nameless;
  nameless.with_common_name = false;
  // Five days after the fixture's clock, so this certificate would be warned of if the missing
  // name did not stop it first; the summary would then count two.
  nameless.not_after = EpochSeconds(2026, 6, 20);
  struct Case {
    const char* name;
    std::vector<uint8_t> first;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no common name", EntryList(cert_fixtures::MakeCert(nameless).der),
       {"get nid fail !", "Get Certificate CommonName failed!"}},
      {"not a certificate", EntryList(Bytes("not a certificate")), {"The X509 object generation failed 21"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The captured output accumulates over the rounds. Without this, the "Next" line of the first
    // case would satisfy the check in the second.
    host::testing::ClearCapturedSerialOutput();
    std::vector<uint8_t> store = c.first;
    std::vector<uint8_t> next = ExpiringList();
    store.insert(store.end(), next.begin(), next.end());
    PutStore(store);
    EXPECT_EQ(Run(), EFI_SUCCESS);
    for (const std::string& line : c.lines) EXPECT_TRUE(Printed(line)) << line << "\n" << Serial();
    EXPECT_TRUE(Printed("Next will expire at 7/1/2026")) << Serial();
    // The skipped certificate is counted as skipped only: it does not appear among the checked
    // ones.
    EXPECT_TRUE(Printed("TlsCaCertificate: 1 certificates checked, 1 warned of, 1 skipped"));
  }
}

// The store holds the same list twice and one reading of the clock is made to fail. One failure
// line and one warning show that the clock is read again for each certificate, not once for the
// pass.
TEST_F(TrustExpiryTest, AClockThatCannotBeReadSkipsThatCertificate) {
  std::vector<uint8_t> store = ExpiringList();
  store.insert(store.end(), store.begin(), store.end());
  PutStore(store);
  rtc().FailNext(host::dxe::RealTimeClock::Service::kGetTime, EFI_DEVICE_ERROR);
  EXPECT_EQ(Run(), EFI_SUCCESS);
  EXPECT_EQ(Count("Get RTC Time failed!"), 1u);
  EXPECT_EQ(Count("Next will expire at 7/1/2026"), 1u) << "the second is checked";
  // The flag comes from the second certificate; the skipped one does not prevent it.
  EXPECT_TRUE(Flag());
}

TEST_F(TrustExpiryTest, ValidityTimesOfAnotherFormAreNotReadAsDigits) {
  struct Case {
    const char* not_after;
    TimeForm form;
  };
  // Forms the decoder lets through: no seconds, an offset, a fraction, a
  // GeneralizedTime without its Z, a letter among the digits.
  const Case cases[] = {{"2607011200Z", TimeForm::kUtcTime},
                        {"260701120000+0100", TimeForm::kUtcTime},
                        {"20260701120000.5Z", TimeForm::kGeneralizedTime},
                        {"202607011200000", TimeForm::kGeneralizedTime},
                        {"2607O1120000Z", TimeForm::kUtcTime}};
  // The first three texts have 11, 17 and 17 characters, so their length alone rules them out. The
  // last two have the accepted lengths, 15 and 13, and are refused only because the characters
  // themselves are looked at: a 0 where the Z belongs, and a letter O in the day.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.not_after);
    host::testing::ClearCapturedSerialOutput();
    cert_fixtures::CertSpec spec;
    spec.common_name = "Odd";
    // The text goes into the certificate in place of a formatted time, with the form giving its
    // ASN.1 type.
    spec.not_after_text = c.not_after;
    spec.not_after_form = c.form;
    std::vector<uint8_t> store = EntryList(cert_fixtures::MakeCert(spec).der);
    std::vector<uint8_t> next = ExpiringList();
    store.insert(store.end(), next.begin(), next.end());
    PutStore(store);
    EXPECT_EQ(Run(), EFI_SUCCESS);
    std::string serial = Serial();
    EXPECT_TRUE(Printed("Odd: a validity time is not a UTCTime or GeneralizedTime, the certificate is skipped"))
        << serial;
    // The first and last positions agree when the text occurs once. The check for Next's warning
    // below shows that the one occurrence comes from a certificate that was read.
    EXPECT_EQ(serial.find("EndTime:"), serial.rfind("EndTime:")) << "only Next's dates are read:\n" << serial;
    EXPECT_TRUE(Printed("Next will expire at 7/1/2026")) << serial;
  }
}

// The fixture puts no store, so reading it fails with Not Found. That is an ordinary outcome for
// the entry: it logs the reason, prints no summary and still succeeds.
TEST_F(TrustExpiryTest, WithoutTheStoreNothingIsChecked) {
  EXPECT_EQ(Run(), EFI_SUCCESS);
  EXPECT_TRUE(Printed("TlsCaCertificate not read (Not Found): no certificate to check")) << Serial();
  EXPECT_FALSE(Flag());
}

}  // namespace
}  // namespace trust_expiry_test
