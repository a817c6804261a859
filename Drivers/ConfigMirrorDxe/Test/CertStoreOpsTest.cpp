// The operations on the stores: Add with its checks in order and its
// records, the canonical PEM of the TLS stores, revocation lists, the reset
// of db to the flash defaults, the listing, and corrupt store contents.

#include <Library/CertStoreLib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CertSync.h"
#include "CertSyncFixture.h"

namespace cert_sync_test {
namespace {

using cert_fixtures::CertSpec;
using cert_fixtures::EpochSeconds;

// Gives the records added after a remembered count. The count must not exceed the present number
// of records, which holds as long as the log has not been cleared in between.
std::vector<std::string> Since(const std::vector<std::string>& all, size_t from) {
  return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
}

TEST_F(CertSyncTest, AddChecksInOrderAndRecordsEachOutcome) {
  CertSpec v1;
  v1.version = 1;
  CertSpec not_yet;
  // One second ahead of the clock, the smallest step a certificate can express, so the check has
  // no tolerance for a slightly late clock.
  not_yet.not_before = EpochSeconds(2026, 6, 15, 12, 0, 1);
  CertSpec expired;
  // Ends at exactly the current second and is expected to be rejected, so the end of validity
  // counts as already expired.
  expired.not_after = EpochSeconds(2026, 6, 15, 12);
  CertSpec weak;
  // Two weaknesses at once, to show that both are reported and that neither stops the certificate
  // from being stored.
  weak.key = cert_fixtures::KeyKind::kRsa1024;
  weak.digest = cert_fixtures::Digest::kSha1;
  weak.serial = 9;
  CertSpec ec;
  // An elliptic curve key has far fewer than 2048 bits, so it draws the same key size warning as a
  // short RSA key and is stored all the same.
  ec.key = cert_fixtures::KeyKind::kEcP256;
  ec.serial = 10;
  const cert_fixtures::Cert good = GoodCert(1);

  const std::string failed = "ERROR : Add db content failed!";
  const std::string added = "Add db content successfully!";
  struct Case {
    const char* what;
    std::string pem;
    std::vector<std::string> records;
    bool stored;
  };
  // The order matters, because db is kept from case to case. The two duplicates are refused only
  // because the good certificate was stored before them, and the CRLF one shows that the content
  // is compared, not the text.
  const Case cases[] = {
      {"not a certificate", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
       {"ERROR : Construct cert failed!", failed}, false},
      {"good", good.pem, {added}, true},
      {"the same again", good.pem, {"ERROR : Cert is in the data base!", failed}, false},
      {"the same with CRLF line breaks", cert_fixtures::WithCrlf(good.pem),
       {"ERROR : Cert is in the data base!", failed}, false},
      {"version 1", cert_fixtures::MakeCert(v1).pem,
       {"ERROR : This cert version lower than 3!", failed}, false},
      {"valid from a second after now", cert_fixtures::MakeCert(not_yet).pem,
       {"ERROR : Certificate is too new and will not expire!", failed}, false},
      {"expired now", cert_fixtures::MakeCert(expired).pem,
       {"ERROR : Certificate is too old and will not expire!", failed}, false},
      {"RSA-1024 with SHA-1", cert_fixtures::MakeCert(weak).pem,
       {"WARNNING : This cert uses an unsupported algorithm!",
        "WARNNING : This cert pubkey less than 2048!", added},
       true},
      {"EC P-256", cert_fixtures::MakeCert(ec).pem,
       {"WARNNING : This cert uses an unsupported algorithm!",
        "WARNNING : This cert pubkey less than 2048!", added},
       true},
  };
  // The number of entries expected so far. It stays the same for a rejected certificate, so a
  // rejection that still changed db would be noticed.
  size_t stored = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t before = bmc().Service<host::BmcOperationLog>().Records().size();
    RunStep(Json({.db = {{"Add", c.pem}}}));
    // Each rejection leaves two records, the reason and then the general failure, while warnings
    // come before the success record.
    EXPECT_EQ(Since(Records(), before), c.records);
    stored += c.stored ? 1 : 0;
    EXPECT_EQ(Stored(u"db").size(), stored);
  }

  // db holds DER with a zero owner, which the openssl command line reads.
  std::vector<StoredEntry> db = Stored(u"db");
  // The three accepted certificates are the good one, the weak RSA one and the EC one.
  ASSERT_EQ(db.size(), 3u);
  // The request carried PEM text, but db holds the binary DER form, unlike the TLS stores.
  EXPECT_EQ(db[0].data, good.der);
  EXPECT_TRUE(SameGuid(db[0].owner, EFI_GUID{}));
  EXPECT_TRUE(SameGuid(db[0].type, gEfiCertX509Guid));
  EXPECT_NE(OpensslSubject(db[0].data, false).find("CN = TLS CA 1"), std::string::npos);
  // The sum of the UEFI bits 1, 2 and 4: non-volatile, boot service access and runtime access.
  EXPECT_EQ(variables().Find(u"db", gEfiImageSecurityDatabaseGuid)->attributes, 7u);
}

TEST_F(CertSyncTest, AClockThatCannotBeReadRejectsTheCertificate) {
  // Just the next reading of the clock fails.
  rtc().FailNext(host::dxe::RealTimeClock::Service::kGetTime, EFI_DEVICE_ERROR, 1);
  RunStep(Json({.dbx = {{"Add", GoodCert(2).pem}}}));
  std::vector<std::string> records = Records();
  // Guards the two indexed reads below, which would go past the end if fewer records had been
  // written.
  ASSERT_GE(records.size(), 2u);
  // Without a time the check fails closed, and the certificate is reported with the same record as
  // one that is not valid yet.
  EXPECT_EQ(records[0], "ERROR : Certificate is too new and will not expire!");
  EXPECT_EQ(records[1], "ERROR : Add dbx content failed!");
  // The store was absent before, and a rejected certificate must not create it.
  EXPECT_FALSE(StoreExists(u"dbx"));
}

TEST_F(CertSyncTest, TheClockTimeZoneIsAppliedToTheValidityCheck) {
  // 12:00 local at UTC+8 is 04:00 UTC: a certificate valid from 06:00 UTC
  // is not valid yet.
  rtc().Set({2026, 6, 15, 12, 0, 0, 0, 0, 480, 0, 0});
  CertSpec later;
  // The hour is chosen so that the zone decides. Taken without its zone, the clock's 12:00 would
  // already be past 06:00 and the certificate would be accepted.
  later.not_before = EpochSeconds(2026, 6, 15, 6);
  RunStep(Json({.tls = {{"Add", cert_fixtures::MakeCert(later).pem}}}));
  // The first record is the reason. The general failure record comes after it, so the last one
  // would not tell why the certificate was refused.
  EXPECT_EQ(Records().front(), "ERROR : Certificate is too new and will not expire!");
}

TEST_F(CertSyncTest, TlsStoresHoldTheCanonicalPemWithItsNul) {
  // Two certificates in one text with CRLF line breaks: only the first one
  // is stored, as OpenSSL writes it.
  cert_fixtures::Cert first = GoodCert(3);
  // The line breaks are converted after joining, so both certificates have CRLF and the text must
  // be rewritten before it equals the fixture's PEM.
  std::string bundle = cert_fixtures::WithCrlf(first.pem + GoodCert(4).pem);
  RunStep(Json({.tls = {{"Add", bundle}}}));
  std::vector<StoredEntry> stored = Stored(u"TlsCaCertificate");
  ASSERT_EQ(stored.size(), 1u);
  // One comparison covers three rules: CRLF has become LF, nothing of the second certificate
  // follows, and a single NUL ends the data.
  EXPECT_EQ(Text(stored[0].data), first.pem + std::string(1, '\0'));
  EXPECT_NE(OpensslSubject(stored[0].data, true).find("CN = TLS CA 3"), std::string::npos);
  // Non-volatile and boot service access, 1 + 2. Unlike db, this store is not visible at runtime.
  EXPECT_EQ(variables().Find(u"TlsCaCertificate", gEfiTlsCaCertificateGuid)->attributes, 3u);
  EXPECT_EQ(Records().back(), "Add TlsCaCertificate content successfully!");

  // A certificate far above 8192 PEM characters is stored whole.
  CertSpec big;
  // The padding enlarges the certificate itself, so its PEM text grows beyond the size tested
  // below.
  big.padding = 7000;
  big.serial = 77;
  cert_fixtures::Cert large = cert_fixtures::MakeCert(big);
  // Makes sure the fixture is really large enough: 8192 characters and a NUL would make 8193
  // bytes. A smaller certificate would pass without testing anything.
  ASSERT_GT(large.pem.size(), 8193u);
  RunStep(Json({.tls = {{"Add", large.pem}}}));
  stored = Stored(u"TlsCaCertificate");
  // The second Add appends to the list, so the first certificate must still be there.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(Text(stored[1].data), large.pem + std::string(1, '\0'));
}

TEST_F(CertSyncTest, RevocationListsAreCheckedAndStoredAsPem) {
  cert_fixtures::CrlSpec v1;
  // The lowest accepted version is 2 for revocation lists, where it is 3 for certificates.
  v1.version = 1;
  cert_fixtures::CrlSpec sha1;
  sha1.digest = cert_fixtures::Digest::kSha1;
  // A different issuer sets this list apart from the good one, which is already in the store when
  // this case runs.
  sha1.issuer = "Other CA";
  cert_fixtures::Crl good = cert_fixtures::MakeCrl({});
  const std::string failed = "ERROR : Add TlsCaCertificateCrl content failed!";
  const std::string added = "Add TlsCaCertificateCrl content successfully!";
  struct Case {
    const char* what;
    std::string pem;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"a certificate", GoodCert(1).pem, {"ERROR : Construct crl failed!", failed}},
      {"v2", good.pem, {added}},
      {"the same with CRLF", cert_fixtures::WithCrlf(good.pem),
       {"ERROR : Crl is in the data base!", failed}},
      {"v1", cert_fixtures::MakeCrl(v1).pem, {"ERROR : This crl version lower than 2!", failed}},
      {"SHA-1", cert_fixtures::MakeCrl(sha1).pem,
       {"WARNNING : This crl uses an unsupported algorithm!", added}},
  };
  // As with the certificates, the store is kept between the cases: the CRLF case is a duplicate
  // only because the v2 list was added before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t before = bmc().Service<host::BmcOperationLog>().Records().size();
    RunStep(Json({.crl = {{"Add", c.pem}}}));
    EXPECT_EQ(Since(Records(), before), c.records);
  }
  std::vector<StoredEntry> stored = Stored(u"TlsCaCertificateCrl");
  // The good list and the SHA-1 list are stored, since an unsupported digest is only a warning.
  // The certificate, the duplicate and the v1 list are not.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(Text(stored[0].data), good.pem + std::string(1, '\0'));
  EXPECT_NE(OpensslSubject(stored[0].data, true, true).find("CN = Test CA"), std::string::npos);
}

TEST_F(CertSyncTest, ResetPutsTheFlashDefaultsIntoAnAbsentDb) {
  RunStep(Json({.db = {{"ResetAllKeysToDefault"}}}));
  // The reset counts as one operation: three certificates are stored, yet there is a single
  // record.
  EXPECT_EQ(Records(), (std::vector<std::string>{"Reset db content successfully!"}));
  std::vector<StoredEntry> db = Stored(u"db");
  ASSERT_EQ(db.size(), 3u);
  // The defaults are stored byte for byte, in the order of their table and with a zero owner.
  for (size_t row = 0; row < 3; ++row) {
    EXPECT_EQ(db[row].data, Default(row).der);
    EXPECT_TRUE(SameGuid(db[row].owner, EFI_GUID{}));
  }
  EXPECT_EQ(variables().Find(u"db", gEfiImageSecurityDatabaseGuid)->attributes, 7u);
}

TEST_F(CertSyncTest, ResetAppendsOnlyTheDefaultsDbDoesNotHold) {
  // The deletion fails; db keeps a certificate of its own and the second
  // default.
  cert_fixtures::Cert own = GoodCert(8);
  // The value is built as two signature lists in a row, each with one certificate, so the search
  // for present defaults has to go beyond the first list.
  std::vector<uint8_t> value = EntryList(own.der);
  std::vector<uint8_t> second = EntryList(Default(1).der);
  value.insert(value.end(), second.begin(), second.end());
  PutStore(u"db", value);
  // The failure applies to one write, which the deletion uses up. The write that stores the
  // defaults after it succeeds.
  variables().FailNext(u"db", gEfiImageSecurityDatabaseGuid,
                     host::dxe::VariableStore::Access::kWrite, EFI_WRITE_PROTECTED, 1);

  RunStep(Json({.db = {{"ResetAllKeysToDefault"}}}));
  // The failed deletion makes the whole reset a failure in the record, although the missing
  // defaults are still added afterwards.
  EXPECT_EQ(Records(), (std::vector<std::string>{"ERROR : Reset db content failed!"}));
  std::vector<StoredEntry> db = Stored(u"db");
  // Two entries were there and three defaults exist, one of them already present: 2 + 3 - 1 = 4.
  // The old entries keep their places and the new ones follow in table order.
  ASSERT_EQ(db.size(), 4u);
  EXPECT_EQ(db[0].data, own.der);
  EXPECT_EQ(db[1].data, Default(1).der);
  EXPECT_EQ(db[2].data, Default(0).der);
  EXPECT_EQ(db[3].data, Default(2).der);
}

TEST_F(CertSyncTest, ResetSkipsDefaultsThatAreNoCertificate) {
  // After the erase the second slot no longer holds anything that parses as a certificate.
  flash->Erase(gDefaultDbCertTable[1].FlashOffset, gDefaultDbCertTable[1].Size);
  // A certificate that does not fill its slot is not the default either.
  flash->Erase(gDefaultDbCertTable[2].FlashOffset, gDefaultDbCertTable[2].Size);
  // Flash has to be erased before it is programmed. This certificate is valid by itself, so its
  // rejection shows that the slot's full size is part of the check.
  flash->Program(gDefaultDbCertTable[2].FlashOffset, GoodCert(30).der);

  RunStep(Json({.db = {{"ResetAllKeysToDefault"}}}));
  std::vector<StoredEntry> db = Stored(u"db");
  // A bad slot is passed over and does not end the reset, so the default in the first slot is
  // still stored.
  ASSERT_EQ(db.size(), 1u);
  EXPECT_EQ(db[0].data, Default(0).der);
  EXPECT_TRUE(Logged("Default cert 1 at flash 0x5D0800 is no DER certificate, skipped"));
  EXPECT_TRUE(Logged("Default cert 2 at flash 0x5D1000 is no DER certificate, skipped"));

  // A write that fails is a failed reset.
  RunStep(Json({.db = {{"DeleteAllKeys"}}}));
  // db is already absent, so there is nothing left to delete. The failing write is the one that
  // stores the defaults, as the missing db below shows.
  variables().FailNext(u"db", gEfiImageSecurityDatabaseGuid,
                     host::dxe::VariableStore::Access::kWrite, EFI_OUT_OF_RESOURCES, 1);
  RunStep(Json({.db = {{"ResetAllKeysToDefault"}}}));
  EXPECT_EQ(Records().back(), "ERROR : Reset db content failed!");
  EXPECT_FALSE(StoreExists(u"db"));
}

TEST_F(CertSyncTest, DeleteAndResetOfOtherStoresEmptyThem) {
  PutStore(u"dbx", EntryList(GoodCert(1).der));
  // The second deletion in the same request meets a store the first has already removed. The reset
  // goes to a TLS store that was never created.
  RunStep(Json({.dbx = {{"DeleteAllKeys"}, {"DeleteAllKeys"}}, .tls = {{"ResetAllKeysToDefault"}}}));
  EXPECT_FALSE(StoreExists(u"dbx"));
  // Deleting or resetting an absent store is a success.
  EXPECT_EQ(Records(), (std::vector<std::string>{"Delete dbx content successfully!",
                                                 "Delete dbx content successfully!",
                                                 "Reset TlsCaCertificate content successfully!"}));
}

TEST_F(CertSyncTest, TheListingShowsAtMost18EntriesAndOmitsWhatDoesNotConvert) {
  std::vector<uint8_t> value;
  // Bytes that form no certificate but sit in a well-formed signature list, so the walk goes on
  // while the conversion to PEM fails.
  std::vector<uint8_t> garbage(64, 0x5A);
  // Nineteen lists, one more than is shown. The unusable one is placed second, so that valid
  // entries stand on both sides of it.
  for (long serial = 1; serial <= 19; ++serial) {
    std::vector<uint8_t> list = serial == 2 ? EntryList(garbage) : EntryList(GoodCert(serial).der);
    value.insert(value.end(), list.begin(), list.end());
  }
  PutStore(u"dbx", value);
  RunStep(Json({}));
  std::string result = ResultFile();
  size_t dbx = result.find("\"dbx\"");
  size_t boot = result.find("\"Boot\"");
  ASSERT_NE(dbx, std::string::npos);
  // Cut out from the dbx name up to the Boot section, so entries of other stores are not counted.
  std::string listing = result.substr(dbx, boot - dbx);
  size_t entries = 0;
  // Counted by the owner because it is written for each listed entry, including the one that has
  // no certificate text.
  for (size_t at = listing.find("UefiSignatureOwner"); at != std::string::npos;
       at = listing.find("UefiSignatureOwner", at + 1)) {
    ++entries;
  }
  // The entry that does not convert takes up one of the 18 places.
  EXPECT_EQ(entries, 18u);
  // The second entry has no certificate text.
  EXPECT_NE(listing.find("},{\"CertificateType\":\"PEM\""), std::string::npos);
}

TEST_F(CertSyncTest, ADuplicateBehindTheListedEntriesIsStillFound) {
  std::vector<uint8_t> value;
  // Twenty entries put the last certificate two places behind the 18 that the listing shows.
  for (long serial = 1; serial <= 20; ++serial) {
    std::vector<uint8_t> list = EntryList(GoodCert(serial).der);
    value.insert(value.end(), list.begin(), list.end());
  }
  PutStore(u"db", value);
  RunStep(Json({.db = {{"Add", GoodCert(20).pem}}}));
  // The duplicate check has to walk the store itself. Searching just the listed entries would
  // accept this certificate a second time.
  EXPECT_EQ(Records().front(), "ERROR : Cert is in the data base!");
}

// Corrupt store contents: every operation that reads a store walks it with
// the checked walk, so none of these crashes, reads past the data or loops;
// the listing stops at the damage.
TEST_F(CertSyncTest, CorruptStoresStopTheWalk) {
  // Builds the 28-byte header, a type GUID and three 32-bit sizes at 16, 20 and 24, followed by
  // filler. The sizes in the header are independent of the real length given by bytes, which must
  // be at least 28 for the copies to fit.
  auto list = [](uint32_t list_size, uint32_t header_size, uint32_t signature_size, size_t bytes) {
    std::vector<uint8_t> out(bytes, 0x41);
    EFI_GUID type = EFI_CERT_X509_GUID;
    std::memcpy(out.data(), &type, 16);
    std::memcpy(&out[16], &list_size, 4);
    std::memcpy(&out[20], &header_size, 4);
    std::memcpy(&out[24], &signature_size, 4);
    return out;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
  };
  // Each tail breaks one rule of the walk. A signature of 8 bytes cannot hold the 16-byte owner, a
  // zero list size would never advance, and 20 bytes cannot hold a header. A header size of
  // 0xFFFFFFF0 plus 28 wraps to 12 in 32 bits, so an unchecked sum would look small.
  const Case cases[] = {
      {"SignatureSize below 16", list(60, 0, 8, 60)},
      {"a list running past the data", list(5000, 0, 4972, 100)},
      {"a zero list size", list(0, 0, 16, 44)},
      {"a short tail", std::vector<uint8_t>(20, 0x41)},
      {"a header running past the list", list(60, 0xFFFFFFF0u, 16, 60)},
  };
  const cert_fixtures::Cert first = GoodCert(1);
  for (const CHAR16* store : {u"db", u"TlsCaCertificate", u"TlsCaCertificateCrl"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // An intact list comes first, so the walk starts normally and meets the damage only at its
      // second step.
      std::vector<uint8_t> value = EntryList(first.der);
      value.insert(value.end(), c.tail.begin(), c.tail.end());
      // The damaged store gets the attributes this store has when the driver creates it: 7 for db
      // and 3 for the TLS stores.
      PutStore(store, value, std::u16string(store) == u"db" ? 7 : 3);
      bmc().ClearTranscript();
      size_t writes = bmc().Service<host::BmcFileStore>().FileWrites().size();
      // All three stores get an Add in each run, so whichever store is damaged is searched for
      // duplicates as well as listed.
      RunStep(Json({.db = {{"Add", GoodCert(2).pem}},
                    .tls = {{"Add", GoodCert(3).pem}},
                    .crl = {{"Add", cert_fixtures::MakeCrl({}).pem}}}));
      // Damage in one store must not cost the BMC its answer: exactly one result file is written
      // for each run.
      ASSERT_EQ(bmc().Service<host::BmcFileStore>().FileWrites().size(), writes + 1);
      EXPECT_FALSE(ResultFile().empty());
      // Removed so that the damage stays confined to one case. The store's GUID is looked up by
      // name, and the lambda lets it be dereferenced within the call.
      variables().Erase(store, *[&] {
        EFI_GUID* guid = nullptr;
        GetCertDatabaseGuid(store, &guid, nullptr);
        return guid;
      }());
    }
  }
  // Checked once after all 15 combinations of store and damage, so it shows that damage is logged
  // but not for which of them.
  EXPECT_TRUE(Logged("holds a damaged signature list"));
}

}  // namespace
}  // namespace cert_sync_test
