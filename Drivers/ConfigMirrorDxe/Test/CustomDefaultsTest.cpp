// Saving and loading the custom defaults against the variable store and
// the BMC's operation log: what ends up in the four variables, when a
// restart is asked for, and what happens when a variable cannot be read or
// written.

#include "CustomDefaults.h"

#include <Library/UefiRuntimeServicesTableLib.h>
#include <OemSetupVariables.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Host/Testing/CapturedSerialPort.h"
#include "SettingApply.h"
#include "SettingApplyFixture.h"

namespace setting_apply_test {
namespace {

using Access = host::dxe::VariableStore::Access;
using Bytes = std::vector<uint8_t>;

// A recognisable image of size bytes, different for each seed.
Bytes Pattern(size_t size, uint8_t seed) {
  // Each seed shifts every byte by the same amount, so two images of different seeds differ at
  // every offset and a swapped variable shows up at once. The arithmetic wraps at 256: with seed
  // 0x11, byte 40 is 17 + 280 = 297, stored as 0x29. Since 7 is odd, the values repeat only after
  // 256 bytes, so a copy that is a few bytes off is noticed too.
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// The image is taken by value, so the shared constants stay as they are and the changed copy is
// returned. Every offset must lie inside the image, because the index is not checked; if an offset
// is given twice, the later value stays.
Bytes With(Bytes bytes, std::initializer_list<std::pair<size_t, uint8_t>> changes) {
  for (const auto& [offset, value] : changes) bytes[offset] = value;
  return bytes;
}

// One operation-log record: its text between the time stamp and the event
// code, and whether the code flags an error.
struct Record {
  std::string message;
  bool is_error = false;
  // Comparing whole records lets a test expect a complete vector of them, which checks text, error
  // flag, order and number at once.
  bool operator==(const Record&) const = default;
};

void PrintTo(const Record& record, std::ostream* out) {
  *out << "{\"" << record.message << "\", " << (record.is_error ? "error" : "success") << "}";
}

// An access failure: the nth GetVariable or SetVariable call naming the
// variable fails, and with every_later also each call after it.
struct Failure {
  std::u16string name;
  Access access = Access::kRead;
  // Counted from 1, separately for reads and writes of the variable. With nth = 2 the first call
  // passes, the second fails and the third passes again, unless every_later is set.
  int nth = 1;
  bool every_later = false;
  // Has to be an error status: the counting functions forward the call whenever the injected
  // status is no error.
  EFI_STATUS status = EFI_DEVICE_ERROR;
};

class CustomDefaultsTest : public SettingApplyTest {
 protected:
  void SetUp() override {
    SettingApplyTest::SetUp();
    // The firmware's calls go through a counting layer above the core's
    // services, so that a failure can be aimed at the second read of a
    // variable; a call it fails never reaches the core's trace.
    current_ = this;
    // The table is copied whole, so the services that are not replaced below keep working through
    // the copy. This comes after the base SetUp, so that the table wrapped is the one it leaves in
    // gRT.
    services_ = *gRT;
    // The original pointers are taken before the entries are replaced; taken afterwards, the
    // counting functions would call themselves without end.
    forward_get_ = services_.GetVariable;
    forward_set_ = services_.SetVariable;
    services_.GetVariable = CountingGetVariable;
    services_.SetVariable = CountingSetVariable;
    gRT = &services_;
  }
  void TearDown() override {
    current_ = nullptr;
    SettingApplyTest::TearDown();
  }

  // A case of a table starts on an empty store, with fresh driver state
  // and logs, and without failures.
  void StartCase() {
    variables().Clear();
    ForgetWrites();
    ResetSettingApplyState();
    host::testing::ClearCapturedSerialOutput();
    // The BMC's log is not emptied between cases. Its present length is remembered instead, and
    // Records() returns what was added after it.
    records_seen_ = bmc().Service<host::BmcOperationLog>().Records().size();
    failures_.clear();
    // The call counts start again with the case, so nth means the nth call of this case and not of
    // the whole test.
    accesses_.clear();
  }

  // Replaces the earlier list but leaves the call counts alone. The cases inject after storing
  // their images and just before the call under test.
  void Inject(std::vector<Failure> failures) { failures_ = std::move(failures); }

  // The images stored before a run: OemConfig and OemConfig1 as they are
  // now, CustomConfig and CustomConfig1 as saved earlier.
  const Bytes kOemConfig = Pattern(OEM_CONFIG_SIZE, 0x11);
  const Bytes kOemConfig1 = Pattern(OEM_CONFIG1_SIZE, 0x22);
  const Bytes kSavedConfig = Pattern(CUSTOM_CONFIG_SIZE, 0x33);
  // The state a successful save leaves behind: marked as custom defaults, with neither request
  // set. A load that copies this image therefore brings no request along.
  const Bytes kSavedConfig1 =
      With(Pattern(CUSTOM_CONFIG1_SIZE, 0x44),
           {{OEM_CONFIG1_CUS_FLAG, 1}, {OEM_CONFIG1_LOAD_CUSTOM_DEFAULTS, 0},
            {OEM_CONFIG1_SET_CUSTOM_DEFAULTS, 0}});

  // OemConfig is the same in every test; only OemConfig1 varies, since it holds the flag and both
  // requests.
  void StoreOem(const Bytes& oem_config1) {
    Store(OEM_CONFIG_NAME, gOemConfigGuid, kOemConfig);
    Store(OEM_CONFIG1_NAME, gOemConfig1Guid, oem_config1);
  }
  void StoreSaved(const Bytes& saved_config1) {
    Store(CUSTOM_CONFIG_NAME, gCustomConfigGuid, kSavedConfig);
    Store(CUSTOM_CONFIG1_NAME, gCustomConfig1Guid, saved_config1);
  }

  Bytes OemConfig() { return Stored(OEM_CONFIG_NAME, gOemConfigGuid); }
  Bytes OemConfig1() { return Stored(OEM_CONFIG1_NAME, gOemConfig1Guid); }
  Bytes SavedConfig() { return Stored(CUSTOM_CONFIG_NAME, gCustomConfigGuid); }
  Bytes SavedConfig1() { return Stored(CUSTOM_CONFIG1_NAME, gCustomConfig1Guid); }

  // The records the BMC received in this case, in order.
  std::vector<Record> Records() {
    std::vector<Record> records;
    const std::vector<host::OperationLogRecord>& log =
        bmc().Service<host::BmcOperationLog>().Records();
    // Starts at the length remembered by StartCase. In a test without cases that is still 0, so
    // the whole log is read.
    for (size_t i = records_seen_; i < log.size(); ++i) {
      const host::OperationLogRecord& record = log[i];
      EXPECT_EQ(record.type, 1) << record.text;
      const std::string& text = record.text;
      // The search begins at offset 20, behind the fixed prefix, because the prefix holds '>'
      // characters of its own. The first one found closes the time stamp, and the message starts
      // one further. If none is found, npos + 1 wraps to 0, which is why start == 0 below means
      // failure.
      size_t start = text.find('>', std::string("BIOS,<Admin><Local><").size()) + 1;
      // The last digit of the event code is left out here, so that both the success and the error
      // code are found.
      size_t code = text.find(", EvtCode:21700BE");
      if (start == 0 || code == std::string::npos) {
        // A malformed text fails the test but is then skipped, as cutting it at positions that
        // were not found would give no meaningful record.
        ADD_FAILURE() << "not a record text: " << text;
        continue;
      }
      // The rest of the text from the code onwards must match to the end for an error: final digit
      // 1, full stop and newline. Any other ending counts as a success record.
      records.push_back(
          {text.substr(start, code - start), text.substr(code) == ", EvtCode:21700BE1.\n"});
    }
    return records;
  }

 private:
  EFI_STATUS Injected(const CHAR16* name, Access access) {
    std::u16string variable = name != nullptr ? name : u"";
    // A name not seen before starts at 0, so its first call yields 1. Every call counts, also one
    // that goes on to fail or that only asks for the size of the variable.
    int seen = ++accesses_[{variable, access}];
    // The first entry that matches decides the status, so the order matters when two entries cover
    // the same call.
    for (const Failure& failure : failures_) {
      if (failure.name == variable && failure.access == access &&
          (seen == failure.nth || (failure.every_later && seen > failure.nth))) {
        return failure.status;
      }
    }
    return EFI_SUCCESS;
  }
  // The service table holds plain function pointers with the EFI calling convention, so this is a
  // static function that finds its fixture through current_.
  static EFI_STATUS EFIAPI CountingGetVariable(IN CONST CHAR16* Name, IN EFI_GUID* Guid,
                                               OUT UINT32* Attributes, IN OUT UINTN* Size,
                                               OUT VOID* Data) {
    EFI_STATUS status = current_->Injected(Name, Access::kRead);
    // An injected error returns before forwarding, so Size, Attributes and Data keep what the
    // caller put there.
    return EFI_ERROR(status) ? status : current_->forward_get_(Name, Guid, Attributes, Size, Data);
  }
  static EFI_STATUS EFIAPI CountingSetVariable(IN CONST CHAR16* Name, IN EFI_GUID* Guid,
                                               IN UINT32 Attributes, IN UINTN Size, IN VOID* Data) {
    EFI_STATUS status = current_->Injected(Name, Access::kWrite);
    return EFI_ERROR(status) ? status : current_->forward_set_(Name, Guid, Attributes, Size, Data);
  }

  // Set for the duration of one test. Both counting functions dereference it without a check, so
  // it has to be set before gRT points at services_.
  static inline CustomDefaultsTest* current_ = nullptr;
  // gRT points into this member, so the table lives exactly as long as the fixture object.
  EFI_RUNTIME_SERVICES services_{};
  EFI_GET_VARIABLE forward_get_ = nullptr;
  EFI_SET_VARIABLE forward_set_ = nullptr;
  std::vector<Failure> failures_;
  std::map<std::pair<std::u16string, Access>, int> accesses_;
  size_t records_seen_ = 0;
};

//
// Save
//

TEST_F(CustomDefaultsTest, ASaveCopiesBothVariablesMarksTheCopyAndClearsTheRequest) {
  // The load request is still set too, as when it could not be cleared:
  // the saved copy must carry neither request.
  const Bytes before = With(kOemConfig1, {{OEM_CONFIG1_CUS_FLAG, 0},
                                          {OEM_CONFIG1_LOAD_CUSTOM_DEFAULTS, 1},
                                          {OEM_CONFIG1_SET_CUSTOM_DEFAULTS, 1}});
  StoreOem(before);

  SetCustomDefaults();

  EXPECT_EQ(SavedConfig(), kOemConfig);
  // Apart from the flag and the two requests, every byte of the copy must equal the source,
  // including bytes the save has no interest in.
  EXPECT_EQ(SavedConfig1(), With(before, {{OEM_CONFIG1_CUS_FLAG, 1},
                                          {OEM_CONFIG1_LOAD_CUSTOM_DEFAULTS, 0},
                                          {OEM_CONFIG1_SET_CUSTOM_DEFAULTS, 0}}));
  EXPECT_EQ(OemConfig(), kOemConfig);
  // The save clears only its own request. The load request stays at 1 in OemConfig1, while the
  // copy above has it at 0.
  EXPECT_EQ(OemConfig1(),
            With(before, {{OEM_CONFIG1_CUS_FLAG, 1}, {OEM_CONFIG1_SET_CUSTOM_DEFAULTS, 0}}));
  // OemConfig is missing from this list because a save only reads it. A single write of OemConfig1
  // means that the flag and the cleared request arrive together, never one without the other.
  for (const std::u16string name : {u"CustomConfig", u"CustomConfig1", u"OemConfig1"}) {
    std::vector<VariableWrite> writes = WritesOf(name);
    ASSERT_EQ(writes.size(), 1u) << "one write of the variable";
    EXPECT_EQ(writes[0].attributes, kNvBsRt);
    // The sizes are written out as numbers, so a change of the size constants shows up here
    // instead of passing along with the images.
    EXPECT_EQ(writes[0].size, name == u"CustomConfig" ? 1023u : 1024u);
  }
  EXPECT_TRUE(gRebootFlag);
  EXPECT_EQ(Records(), (std::vector<Record>{{"Set Custom Defaults Success!", false}}));
  EXPECT_TRUE(Logged("Set Custom Defaults Success!\n"));
}

TEST_F(CustomDefaultsTest, ASaveThatFailsKeepsTheRequestAndIsRecordedAsAFailure) {
  // The rows follow the order of the save: read OemConfig, write CustomConfig, read OemConfig1,
  // write CustomConfig1, update OemConfig1. A failed step ends the save, so the two flags tell how
  // far it came; when CustomConfig cannot be written, CustomConfig1 must not appear either.
  struct Case {
    const char* what;
    Failure failure;
    bool config_saved;   // CustomConfig written
    bool config1_saved;  // CustomConfig1 written
    std::string log;
  };
  const Case cases[] = {
      {"OemConfig unreadable", {u"OemConfig", Access::kRead}, false, false,
       "] Get Variable Index0 Failed!\n"},
      {"CustomConfig unwritable", {u"CustomConfig", Access::kWrite}, false, false,
       "] Set Variable Index0 Failed\n"},
      // The first read of OemConfig1 finds the request.
      {"OemConfig1 unreadable for the copy", {u"OemConfig1", Access::kRead, 2}, true, false,
       "] Get Variable Index1 Failed!\n"},
      {"CustomConfig1 unwritable", {u"CustomConfig1", Access::kWrite}, true, false,
       "] Set Variable Index1 Failed\n"},
      {"OemConfig1 unwritable", {u"OemConfig1", Access::kWrite}, true, true,
       "] SetVariable Failed Status = Device Error\n"},
  };
  const Bytes before = With(kOemConfig1, {{OEM_CONFIG1_CUS_FLAG, 0},
                                          {OEM_CONFIG1_LOAD_CUSTOM_DEFAULTS, 0},
                                          {OEM_CONFIG1_SET_CUSTOM_DEFAULTS, 1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartCase();
    StoreOem(before);
    Inject({c.failure});

    SetCustomDefaults();

    // StartCase emptied the store, so a saved variable that is not empty can only come from this
    // run.
    EXPECT_EQ(!SavedConfig().empty(), c.config_saved);
    EXPECT_EQ(!SavedConfig1().empty(), c.config1_saved);
    EXPECT_EQ(OemConfig1(), before) << "the request stays for the next boot";
    EXPECT_FALSE(gRebootFlag);
    EXPECT_TRUE(Logged(c.log)) << Log();
    // Any failure while copying ends in this general line, which speaks of GetVariable even when
    // it was a write that failed. Once both copies are stored, only the update of OemConfig1 is
    // left, and that has its own line.
    if (!c.config1_saved) {
      EXPECT_TRUE(Logged("[SetCustomDefaults]GetVariable variable Failed Status = Device Error\n"));
    }
    EXPECT_TRUE(Logged("Set Custom Defaults Fail!\n"));
    EXPECT_EQ(Records(), (std::vector<Record>{{"Set Custom Defaults Fail!", true}}));
  }
}

//
// Load
//

TEST_F(CustomDefaultsTest, WithoutARequestNothingIsWrittenOrRecorded) {
  // In each row the saved defaults exist and could be loaded; what is missing is a valid request.
  // The last row shows that the load compares with 1 and does not accept just any nonzero byte, as
  // 2 is ignored.
  struct Case {
    const char* what;
    bool store_oem_config1;
    uint8_t load_request;
    uint8_t save_request;
    std::string log;
  };
  const Case cases[] = {
      {"no OemConfig1", false, 0, 0,
       "[LoadCustomDefaults]GetVariable variable Failed Status = Not Found\n"},
      {"no request", true, 0, 0, ""},
      {"a load request other than 1", true, 2, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartCase();
    StoreSaved(kSavedConfig1);
    if (c.store_oem_config1) {
      StoreOem(With(kOemConfig1, {{OEM_CONFIG1_CUS_FLAG, 1},
                                  {OEM_CONFIG1_LOAD_CUSTOM_DEFAULTS, c.load_request},
                                  {OEM_CONFIG1_SET_CUSTOM_DEFAULTS, c.save_request}}));
    }

    // Load and save both run, so one set of expectations covers the two.
    LoadCustomDefaults();
    SetCustomDefaults();

    // Also rules out a write that would store the same bytes again.
    EXPECT_TRUE(Writes().empty());
    EXPECT_FALSE(gRebootFlag);
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(Logged(c.log)) << Log();
    if (!c.store_oem_config1) {
      EXPECT_TRUE(Logged("[SetCustomDefaults]:[")) << "the save logs the missing OemConfig1 too";
    }
  }
}

TEST_F(CustomDefaultsTest, ALoadWithoutSavedDefaultsOnlyClearsTheRequest) {
  // Whether defaults were saved is judged by the flag in OemConfig1, not by looking for the saved
  // variables: both are stored below, yet with the flag at 0 they are not loaded.
  const Bytes before = With(kOemConfig1, {{OEM_CONFIG1_CUS_FLAG, 0},
                                          {OEM_CONFIG1_LOAD_CUSTOM_DEFAULTS, 1},
                                          {OEM_CONFIG1_SET_CUSTOM_DEFAULTS, 0}});
  StoreOem(before);
  StoreSaved(kSavedConfig1);

  LoadCustomDefaults();

  EXPECT_TRUE(Logged("Load Custom Defaults fail\n"));
  // Only the request byte may change. If it stayed at 1, the same message would come back at every
  // boot.
  EXPECT_EQ(OemConfig1(), With(before, {{OEM_CONFIG1_LOAD_CUSTOM_DEFAULTS, 0}}));
  EXPECT_EQ(OemConfig(), kOemConfig);
  EXPECT_FALSE(gRebootFlag);
  // Having no saved defaults is not reported to the BMC as a failed load; the serial log is the
  // only trace.
  EXPECT_TRUE(bmc().Service<host::BmcOperationLog>().Records().empty());
}

TEST_F(CustomDefaultsTest, ALoadCopiesBothSavedVariablesBackAndClearsTheRequest) {
  StoreOem(With(kOemConfig1, {{OEM_CONFIG1_CUS_FLAG, 1}, {OEM_CONFIG1_LOAD_CUSTOM_DEFAULTS, 1}}));
  // Saved before saves cleared the load request in the copy: the request
  // is still cleared after the copy is loaded.
  const Bytes saved1 = With(kSavedConfig1, {{OEM_CONFIG1_LOAD_CUSTOM_DEFAULTS, 1}});
  StoreSaved(saved1);

  LoadCustomDefaults();

  EXPECT_EQ(OemConfig(), kSavedConfig);
  // The expected image is kSavedConfig1, not saved1: the copy brings the load request back as 1,
  // and the clearing that follows has to set it to 0. Clearing before the copy would leave the
  // request set and load again after the restart.
  EXPECT_EQ(OemConfig1(), kSavedConfig1);
  EXPECT_EQ(SavedConfig1(), saved1) << "the saved copy is left as it is";
  for (const VariableWrite& write : Writes()) {
    EXPECT_EQ(write.attributes, kNvBsRt);
    EXPECT_EQ(write.size, write.name == u"OemConfig" ? 1023u : 1024u);
  }
  EXPECT_TRUE(gRebootFlag);
  EXPECT_TRUE(Logged("Set Variable Index0 succes\nSet Variable Index1 succes\n"
                     "Load Custom Defaults Success, LoadCusDefault Reboot\n"))
      << Log();
  EXPECT_TRUE(bmc().Service<host::BmcOperationLog>().Records().empty());
}

TEST_F(CustomDefaultsTest, WithBothRequestsTheLoadRunsAndTheLoadedCopyAsksForNoSave) {
  StoreOem(With(kOemConfig1, {{OEM_CONFIG1_CUS_FLAG, 1},
                              {OEM_CONFIG1_LOAD_CUSTOM_DEFAULTS, 1},
                              {OEM_CONFIG1_SET_CUSTOM_DEFAULTS, 1}}));
  StoreSaved(kSavedConfig1);

  // The order decides the outcome. The load replaces OemConfig1 with the saved image, whose save
  // request is 0, so the save after it finds nothing to do. With the save first, the current
  // settings would overwrite the saved defaults before they could be loaded.
  LoadCustomDefaults();
  SetCustomDefaults();

  EXPECT_EQ(OemConfig(), kSavedConfig);
  EXPECT_EQ(OemConfig1(), kSavedConfig1);
  EXPECT_TRUE(WritesOf(u"CustomConfig").empty());
  EXPECT_TRUE(WritesOf(u"CustomConfig1").empty());
  EXPECT_TRUE(gRebootFlag);
  EXPECT_TRUE(bmc().Service<host::BmcOperationLog>().Records().empty());
}

TEST_F(CustomDefaultsTest, ALoadRestartsOnlyWhenSomethingWasLoadedAndTheRequestIsCleared) {
  // The two copies are independent, unlike in a save: when one fails, the other is still tried. A
  // restart needs at least one loaded variable and a request that was cleared successfully. For
  // example, when OemConfig1 refuses only the first write, OemConfig is loaded, the second write
  // clears the request in the old image, and the restart follows.
  struct Case {
    const char* what;
    std::vector<Failure> failures;
    bool config_loaded;
    bool config1_loaded;
    uint8_t request_after;  // OemConfig1 LoadCustomDefaults afterwards
    bool restart;           // gRebootFlag, else a failure record
    std::string log;
  };
  const Case cases[] = {
      {"CustomConfig unreadable", {{u"CustomConfig", Access::kRead}}, false, true, 0, true,
       "Get Variable Index0 Failed\n"},
      {"OemConfig unwritable", {{u"OemConfig", Access::kWrite}}, false, true, 0, true,
       "Set Variable Index0 Failed\n"},
      {"CustomConfig1 unreadable", {{u"CustomConfig1", Access::kRead}}, true, false, 0, true,
       "Get Variable Index1 Failed\n"},
      {"OemConfig1 refuses the copy once", {{u"OemConfig1", Access::kWrite}}, true, false, 0, true,
       "Set Variable Index1 Failed\n"},
      {"no saved copy readable",
       {{u"CustomConfig", Access::kRead, 1, false, EFI_NOT_FOUND},
        {u"CustomConfig1", Access::kRead, 1, false, EFI_NOT_FOUND}},
       false, false, 0, false, "Get Variable Index1 Failed\n"},
      // The first read found the request; the request is not known to be
      // cleared, even though the loaded copy holds none.
      {"OemConfig1 unreadable after the load", {{u"OemConfig1", Access::kRead, 2}}, true, true, 0,
       false, "]: Get variable fail status=Device Error\n"},
      {"OemConfig1 refuses the cleared request", {{u"OemConfig1", Access::kWrite, 2}}, true, true,
       0, false, "]: Set variable fail status= Device Error\n"},
      // Restarting here would load and restart again at every boot.
      {"OemConfig1 unwritable", {{u"OemConfig1", Access::kWrite, 1, true, EFI_WRITE_PROTECTED}},
       true, false, 1, false, "]: Set variable fail status= Write Protected\n"},
  };
  const Bytes before = With(kOemConfig1, {{OEM_CONFIG1_CUS_FLAG, 1},
                                          {OEM_CONFIG1_LOAD_CUSTOM_DEFAULTS, 1},
                                          {OEM_CONFIG1_SET_CUSTOM_DEFAULTS, 0}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartCase();
    StoreOem(before);
    StoreSaved(kSavedConfig1);
    Inject(c.failures);

    LoadCustomDefaults();

    EXPECT_EQ(OemConfig(), c.config_loaded ? kSavedConfig : kOemConfig);
    // The expectation starts from the image OemConfig1 should hold, the saved one if its copy
    // succeeded and otherwise the old one, and then sets the request byte. In the row with every
    // write refused, that is the old image with the request still at 1.
    EXPECT_EQ(OemConfig1(), With(c.config1_loaded ? kSavedConfig1 : before,
                                 {{OEM_CONFIG1_LOAD_CUSTOM_DEFAULTS, c.request_after}}));
    EXPECT_EQ(gRebootFlag, c.restart ? TRUE : FALSE);
    EXPECT_TRUE(Logged(c.log)) << Log();
    if (c.restart) {
      EXPECT_TRUE(Logged("Load Custom Defaults Success, LoadCusDefault Reboot\n"));
      EXPECT_TRUE(Records().empty());
    } else {
      EXPECT_FALSE(Logged("LoadCusDefault Reboot"));
      EXPECT_TRUE(Logged("Load Custom Defaults Fail!\n"));
      // Exactly one record is expected, even where several variable calls failed on the way.
      EXPECT_EQ(Records(), (std::vector<Record>{{"Load Custom Defaults Fail!", true}}));
    }
  }
}

}  // namespace
}  // namespace setting_apply_test
