// The request as a whole: each parse code leaves every store as it was,
// writes no result and one error record; empty arrays list the stores as
// they are; the caps and limits of the request.

#include <BmcFiles.h>
#include <Library/CertStoreLib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CertSync.h"
#include "CertSyncFixture.h"

namespace cert_sync_test {
namespace {

// A complete database object with nothing to do. It fills the places a case does not test, so they
// cannot cause the reported code.
const std::string kEmptyLists = "{\"Certificates\":[]}";

TEST_F(CertSyncTest, EveryParseCodeLeavesTheStoresAloneAndWritesNoResult) {
  const std::string pem = GoodCert(1).pem;
  struct Case {
    int code;
    std::string json;
  };
  // Puts the given db operations into a request that is otherwise complete and empty. A code
  // reported for such a case therefore comes from the elements of the db array.
  auto with_db = [](const std::string& db_ops) {
    return "{\"SecureBoot\":{\"SecureBootDataBases\":{\"db\":{\"Certificates\":" + db_ops +
           "},\"dbx\":{\"Certificates\":[]}}},\"Boot\":{\"Certificates\":[],\"Crl\":[]}}";
  };
  const Case cases[] = {
      {1, "{\"SecureBoot\":"},
      {1, "not json at all"},
      {1, std::string(40, '[') + std::string(40, ']')},
      {2, "{\"Boot\":{\"Certificates\":[],\"Crl\":[]}}"},
      {2, "{\"SecureBoot\":[],\"Boot\":{}}"},
      {3, "{\"SecureBoot\":{\"SecureBootDatabases\":{}}}"},
      {4, "{\"SecureBoot\":{\"SecureBootDataBases\":{\"dbx\":" + kEmptyLists + "}}}"},
      {5, "{\"SecureBoot\":{\"SecureBootDataBases\":{\"db\":" + kEmptyLists + "}}}"},
      {6, "{\"SecureBoot\":{\"SecureBootDataBases\":{\"db\":{\"Certificates\":{}},\"dbx\":" +
              kEmptyLists + "}}}"},
      {13, "{\"SecureBoot\":{\"SecureBootDataBases\":{\"db\":" + kEmptyLists + ",\"dbx\":" +
               kEmptyLists + "}}}"},
      {6, "{\"SecureBoot\":{\"SecureBootDataBases\":{\"db\":" + kEmptyLists + ",\"dbx\":" +
              kEmptyLists + "}},\"Boot\":{\"Certificates\":[]}}"},
      {8, with_db(OpsJson({{"DeleteAll"}}))},
      {8, with_db(OpsJson({{"deleteallkeys"}}))},
      {9, with_db(OpsJson({{"Add", pem, -1, "DER"}}))},
      {9, with_db(OpsJson({{"DeleteAllKeys", "", -2, "DER"}}))},
      {10, with_db(OpsJson({{"Add", pem, static_cast<long>(pem.size()) - 1}}))},
      {10, with_db(OpsJson({{"Add", pem, 0}}))},
      {11, with_db(OpsJson({{"Add", pem, -2}}))},
      {11, with_db("[{\"Operation\":\"Add\",\"Size\":\"12\",\"CertificateString\":\"x\","
                   "\"CertificateType\":\"PEM\"}]")},
      {12, with_db(OpsJson({{"Add", "", 5}}))},
      {12, with_db(OpsJson({{"Add", pem, -1, ""}}))},
      {12, with_db("[{\"Operation\":2}]")},
      {12, with_db("[17]")},
      // A bad element in the last array stops the whole request, the valid
      // operations in front of it included.
      {8, "{\"SecureBoot\":{\"SecureBootDataBases\":{\"db\":{\"Certificates\":" +
              OpsJson({{"DeleteAllKeys"}}) + "},\"dbx\":" + kEmptyLists +
              "}},\"Boot\":{\"Certificates\":[],\"Crl\":" + OpsJson({{"Remove"}}) + "}}"},
  };

  // The request with the wrong last element also asks for db to be emptied. With a certificate in
  // db, carrying out that part before the whole request is parsed would be visible.
  PutStore(u"db", EntryList(Default(0).der));
  // Taken as a copy, because each case runs the step on the same variable and the bytes must be
  // compared with the original state.
  std::vector<uint8_t> db_before = variables().Find(u"db", gEfiImageSecurityDatabaseGuid)->data;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json.substr(0, 160));
    bmc().ClearTranscript();
    // Records and file writes add up over the cases, so each case is measured against the counts
    // just before its run.
    size_t records_before = bmc().Service<host::BmcOperationLog>().Records().size();
    size_t writes_before = bmc().Service<host::BmcFileStore>().FileWrites().size();
    RunStep(c.json);

    EXPECT_EQ(variables().Find(u"db", gEfiImageSecurityDatabaseGuid)->data, db_before);
    EXPECT_EQ(bmc().Service<host::BmcFileStore>().FileWrites().size(), writes_before) << "no file 44";
    // An exact count: the parse failure leaves one record, with none from operations. It is an
    // assert because the next line reads the last record.
    ASSERT_EQ(bmc().Service<host::BmcOperationLog>().Records().size(), records_before + 1);
    EXPECT_EQ(Records().back(),
              "ERROR : Failed to parse the Bmc cert json file, Ret = " + std::to_string(c.code) + "!");
  }
}

TEST_F(CertSyncTest, EmptyArraysListTheStoresAsTheyAreWithoutRecords) {
  // The digits all differ in place, so a wrong byte order in the printed owner would show. The
  // first three fields are printed as numbers and the last eight bytes in memory order, all in
  // lower case.
  EFI_GUID owner = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  PutStore(u"db", EntryList(Default(1).der, owner));
  cert_fixtures::Cert tls = GoodCert(5);
  // TLS stores keep a NUL after the PEM text. The expected result uses the text without it, so the
  // listing has to drop that byte.
  std::string tls_stored = tls.pem + std::string(1, '\0');
  PutStore(u"TlsCaCertificate", EntryList({tls_stored.begin(), tls_stored.end()}), 3);

  RunStep(Json({}));

  EXPECT_TRUE(bmc().Service<host::BmcOperationLog>().Records().empty());
  // A line break inside a JSON string is written as a backslash and an n. The other characters of
  // the PEM text are expected unchanged.
  auto escape = [](const std::string& pem) {
    std::string out;
    for (char c : pem) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
  };
  // The whole text is compared, which also fixes the order of the members, the absence of spaces
  // and the presence of stores that are empty.
  EXPECT_EQ(ResultFile(),
            "{\"SecureBoot\":{\"SecureBootDataBases\":{\"db\":{\"Certificates\":[{"
            "\"CertificateString\":\"" + escape(Default(1).pem) +
            "\",\"CertificateType\":\"PEM\",\"UefiSignatureOwner\":"
            "\"12345678-9abc-def0-0123-456789abcdef\"}]},\"dbx\":{\"Certificates\":[]}}},"
            "\"Boot\":{\"Certificates\":[{\"CertificateString\":\"" + escape(tls.pem) +
            "\",\"CertificateType\":\"PEM\",\"UefiSignatureOwner\":"
            "\"00000000-0000-0000-0000-000000000000\"}],\"Crl\":[]}}");
}

TEST_F(CertSyncTest, OnlyTheFirst18ElementsOfAnArrayAreCarriedOut) {
  std::vector<Op> ops;
  // Twenty different serial numbers keep the duplicate check out of play, so the two missing
  // certificates can only be due to the limit.
  for (long serial = 1; serial <= 20; ++serial) ops.push_back({"Add", GoodCert(serial).pem});
  RunStep(Json({.tls = ops}));
  std::vector<StoredEntry> stored = Stored(u"TlsCaCertificate");
  ASSERT_EQ(stored.size(), 18u);
  // The last stored entry is number 18, so the elements are taken from the front in order and the
  // surplus at the end is dropped.
  EXPECT_NE(Text(stored.back().data).find(GoodCert(18).pem), std::string::npos);
  EXPECT_TRUE(Logged("ArraySize(20) is too bigger!"));
}

TEST_F(CertSyncTest, AnAbsentRequestDoesNothingAndAReadRequestIsGone) {
  // Called directly because no request has been handed to the BMC. This is an ordinary case: it is
  // logged locally but leaves neither a result file nor an operation record.
  SyncCertificatesWithBmc();
  EXPECT_TRUE(Logged("ReadCertJsonFromBmc error return Status Not Found"));
  EXPECT_TRUE(bmc().Service<host::BmcFileStore>().FileWrites().empty());
  EXPECT_TRUE(bmc().Service<host::BmcOperationLog>().Records().empty());

  // The BMC hands a request out once: a second run finds none.
  RunStep(Json({.db = {{"ResetAllKeysToDefault"}}}));
  // Reading consumes the request, so the operations in it are not repeated by a later run.
  EXPECT_EQ(bmc().Service<host::BmcFileStore>().File(BMC_FILE_CERT_REQUEST), nullptr);
  size_t records = bmc().Service<host::BmcOperationLog>().Records().size();
  SyncCertificatesWithBmc();
  // The reset of the first run would add a record if it were carried out again, so an unchanged
  // count shows that nothing was repeated.
  EXPECT_EQ(bmc().Service<host::BmcOperationLog>().Records().size(), records);
}

}  // namespace
}  // namespace cert_sync_test
