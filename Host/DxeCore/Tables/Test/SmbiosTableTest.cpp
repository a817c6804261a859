// The SMBIOS store: handles, the record walk, string updates, malformed
// records, and the table dmidecode reads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Host/DxeCore/Tables/SmbiosTable.h"
#include "Host/DxeCore/Tables/Test/TablesTest.h"

namespace host::dxe {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TablesTest;

// A record: its formatted area (header and fields) and its strings.
std::vector<uint8_t> MakeRecord(UINT8 type, std::vector<uint8_t> fields,
                                std::vector<std::string> strings = {}) {
  // The result is the formatted area first, then the string set. MakeRecord(1, {1, 2}, {"ab"})
  // gives 1, 6, 0xAA, 0xAA, 1, 2, 'a', 'b', 0, 0.
  std::vector<uint8_t> bytes;
  bytes.push_back(type);
  // The length byte covers the four header bytes and the fields but not the strings, so a reader
  // finds the strings by skipping this many bytes.
  bytes.push_back(static_cast<uint8_t>(4 + fields.size()));
  // These two bytes are the handle. They hold a filler on purpose, so a test can tell whether the
  // store wrote the real handle over it.
  bytes.push_back(0xAA);
  bytes.push_back(0xAA);
  for (uint8_t field : fields) bytes.push_back(field);
  for (const std::string& s : strings) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
  }
  // Each string brings its own NUL and one more closes the set. With no strings there is no such
  // first NUL, so it is added here and the record still ends in two.
  if (strings.empty()) bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Adds the bytes modulo 256. A structure whose checksum byte is right sums to 0.
uint8_t Sum(const uint8_t* bytes, size_t size) {
  uint8_t sum = 0;
  for (size_t i = 0; i < size; i++) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

class SmbiosTest : public TablesTest {
 protected:
  // The record is taken by value and is gone when the call returns, so whatever a test later reads
  // from the store has to be the store's own copy.
  EFI_STATUS Add(std::vector<uint8_t> record, EFI_SMBIOS_HANDLE* handle,
                 EFI_HANDLE producer = nullptr) {
    return smbios->Add(smbios, producer, handle,
                       reinterpret_cast<EFI_SMBIOS_TABLE_HEADER*>(record.data()));
  }
  // Passes the reserved handle, which asks the store to choose one, and returns the choice. A
  // failed add is reported but does not stop the test.
  EFI_SMBIOS_HANDLE AddNew(std::vector<uint8_t> record) {
    EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
    EXPECT_EQ(Add(std::move(record), &handle), EFI_SUCCESS);
    return handle;
  }
  // Collects the handles GetNext yields, in its order. The handle is both input and output: the
  // reserved value starts the walk, and each call continues from the handle the last one left. A
  // null type means no filter.
  std::vector<EFI_SMBIOS_HANDLE> Walk(const EFI_SMBIOS_TYPE* type) {
    std::vector<EFI_SMBIOS_HANDLE> handles;
    EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
    EFI_SMBIOS_TABLE_HEADER* record = nullptr;
    while (smbios->GetNext(smbios, &handle, const_cast<EFI_SMBIOS_TYPE*>(type), &record, NULL) ==
           EFI_SUCCESS) {
      EXPECT_EQ(record->Handle, handle);
      if (type != nullptr) {
        EXPECT_EQ(record->Type, *type);
      }
      handles.push_back(handle);
    }
    // The end of a walk must put the reserved value back, so the same variable can start another
    // walk.
    EXPECT_EQ(handle, SMBIOS_HANDLE_PI_RESERVED);
    return handles;
  }

  // The table is built on the base class's core, so it is constructed after it and destroyed
  // before it. The protocol pointer below comes from the table and must stay declared after it.
  SmbiosTable table{core};
  EFI_SMBIOS_PROTOCOL* smbios = table.protocol();
};

// Mixes assigned and chosen handles to show that gaps are filled first: with 0, 1 and 5 in use the
// next one is 2, not 6, and once 1 is removed it is given out again.
TEST_F(SmbiosTest, ReservedHandleAssignsTheLowestFreeOne) {
  EXPECT_EQ(smbios->MajorVersion, 3);
  EXPECT_EQ(AddNew(MakeRecord(1, {})), 0);
  EXPECT_EQ(AddNew(MakeRecord(1, {})), 1);

  EFI_SMBIOS_HANDLE handle = 5;
  EXPECT_EQ(Add(MakeRecord(2, {}), &handle), EFI_SUCCESS);
  EXPECT_EQ(handle, 5);
  handle = 1;
  EXPECT_EQ(Add(MakeRecord(2, {}), &handle), EFI_ALREADY_STARTED);
  handle = SMBIOS_HANDLE_RESERVED_BEGIN;
  EXPECT_EQ(Add(MakeRecord(2, {}), &handle), EFI_INVALID_PARAMETER);
  // Two adds were refused but one fault is expected, so one refusal is told by its status alone.
  // Taking the fault also keeps TearDown from failing the test.
  EXPECT_EQ(TakeFaults(FaultKind::kService), 1u);

  EXPECT_EQ(AddNew(MakeRecord(3, {})), 2);
  EXPECT_EQ(smbios->Remove(smbios, 1), EFI_SUCCESS);
  EXPECT_EQ(AddNew(MakeRecord(3, {})), 1);

  // The kept record carries its handle, whatever the caller's said.
  auto records = table.Records();
  // Five adds succeeded with new handles (0, 1, 5, 2 and 1 again) and one removal did, which
  // leaves 0, 5, 2 and 1.
  ASSERT_EQ(records.size(), 4u);
  for (const auto& record : records) {
    // The handle is stored low byte first. A store that kept the caller's header would give 0xAAAA
    // here.
    EXPECT_EQ(record.bytes[2] | (record.bytes[3] << 8), record.handle);
  }
}

// Handles are picked out of numeric order, so a walk sorted by handle would fail: the two OEM
// records get the low free handles 0 and 1, yet they must come out between and after 9 and 3.
TEST_F(SmbiosTest, GetNextWalksInAddOrderWithAnOptionalType) {
  EFI_SMBIOS_HANDLE h9 = 9;
  ASSERT_EQ(Add(MakeRecord(EFI_SMBIOS_TYPE_SYSTEM_SLOTS, {1}), &h9), EFI_SUCCESS);
  EFI_SMBIOS_HANDLE a = AddNew(MakeRecord(EFI_SMBIOS_TYPE_OEM_STRINGS, {1}, {"one"}));
  EFI_SMBIOS_HANDLE h3 = 3;
  ASSERT_EQ(Add(MakeRecord(EFI_SMBIOS_TYPE_SYSTEM_SLOTS, {2}), &h3), EFI_SUCCESS);
  EFI_SMBIOS_HANDLE b = AddNew(MakeRecord(EFI_SMBIOS_TYPE_OEM_STRINGS, {1}, {"two"}));

  EXPECT_THAT(Walk(nullptr), ElementsAre(9, a, 3, b));
  EFI_SMBIOS_TYPE slots = EFI_SMBIOS_TYPE_SYSTEM_SLOTS;
  EXPECT_THAT(Walk(&slots), ElementsAre(9, 3));
  EFI_SMBIOS_TYPE none = EFI_SMBIOS_TYPE_SYSTEM_POWER_SUPPLY;
  EXPECT_THAT(Walk(&none), ElementsAre());

  ASSERT_EQ(smbios->Remove(smbios, 3), EFI_SUCCESS);
  EXPECT_THAT(Walk(&slots), ElementsAre(9));
  // No fault is taken in this test, so TearDown also checks that removing an absent handle is
  // refused without recording one.
  EXPECT_EQ(smbios->Remove(smbios, 3), EFI_INVALID_PARAMETER);
}

TEST_F(SmbiosTest, GetNextReturnsTheProducerAndTheKeptCopy) {
  // Only the address of this variable matters. It serves as an opaque producer handle that must
  // come back unchanged.
  int producer_tag = 0;
  std::vector<uint8_t> source = MakeRecord(EFI_SMBIOS_TYPE_OEM_STRINGS, {1}, {"kept"});
  EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
  ASSERT_EQ(Add(source, &handle, &producer_tag), EFI_SUCCESS);

  EFI_SMBIOS_HANDLE next = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER* record = nullptr;
  EFI_HANDLE producer = nullptr;
  ASSERT_EQ(smbios->GetNext(smbios, &next, NULL, &record, &producer), EFI_SUCCESS);
  EXPECT_EQ(producer, &producer_tag);
  // The returned pointer must lie in the machine's modelled memory for the whole length of the
  // record, strings included.
  EXPECT_TRUE(core.machine().memory().Covers(reinterpret_cast<uint64_t>(record), source.size()));
  // The comparison skips the four header bytes because the store replaces the filler handle there,
  // so the source and the kept copy differ in them.
  EXPECT_EQ(
      std::memcmp(reinterpret_cast<uint8_t*>(record) + 4, source.data() + 4, source.size() - 4), 0);

  // The variable now holds the first record's handle, so this call looks past it, finds nothing
  // and resets it.
  EXPECT_EQ(smbios->GetNext(smbios, &next, NULL, &record, &producer), EFI_NOT_FOUND);
  EXPECT_EQ(next, SMBIOS_HANDLE_PI_RESERVED);
}

// Replaces the middle string with a longer one, so the string behind it has to move and the record
// has to grow.
TEST_F(SmbiosTest, UpdateStringRebuildsTheRecord) {
  EFI_SMBIOS_HANDLE handle =
      AddNew(MakeRecord(EFI_SMBIOS_TYPE_SYSTEM_INFORMATION, {1, 2, 3}, {"Zema", "X1", "rev A"}));

  UINTN number = 2;
  char longer[] = "X1 Extended Platform";
  ASSERT_EQ(smbios->UpdateString(smbios, &handle, &number, longer), EFI_SUCCESS);
  auto records = table.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_THAT(records[0].Strings(), ElementsAre("Zema", "X1 Extended Platform", "rev A"));
  // Seven bytes of header and fields, then "Zema" with its NUL (5), the new string (20 + 1), "rev
  // A" (6) and the closing NUL: 40 in all.
  EXPECT_EQ(records[0].bytes.size(), 7u + 5 + 21 + 6 + 1);
  EXPECT_EQ(records[0].bytes[4], 1);  // the formatted area is untouched

  // String numbers start at 1 and the record has three strings, so 0 and 4 are the nearest values
  // outside the range.
  for (UINTN bad : {UINTN{0}, UINTN{4}}) {
    number = bad;
    EXPECT_EQ(smbios->UpdateString(smbios, &handle, &number, longer), EFI_NOT_FOUND);
  }
  EFI_SMBIOS_HANDLE unknown = 0x77;
  number = 1;
  // The string number is valid here, which leaves the unknown handle as the reason for the
  // refusal.
  EXPECT_EQ(smbios->UpdateString(smbios, &unknown, &number, longer), EFI_INVALID_PARAMETER);

  char empty[] = "";
  // An empty string cannot be stored: its lone NUL would read as the end of the string set and cut
  // off the strings behind it.
  EXPECT_EQ(smbios->UpdateString(smbios, &handle, &number, empty), EFI_INVALID_PARAMETER);
  // Of the four refusals above, two bad numbers, an unknown handle and an empty string, just one
  // records a fault.
  EXPECT_EQ(TakeFaults(FaultKind::kService), 1u);
}

// Every refused record must leave the store empty, which is checked before a well-formed one is
// added.
TEST_F(SmbiosTest, MalformedRecordsAreRefused) {
  // Strings that never end in a double NUL within the bound.
  std::vector<uint8_t> endless(SmbiosTable::kMaxRecordSize + 16, 'A');
  // The type and a length of 5 make a plausible header, so the refusal has to come from the search
  // for the end. The buffer is 16 bytes longer than the bound, so a search that stops there stays
  // inside it.
  endless[0] = 11;
  endless[1] = 5;
  EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
  EXPECT_EQ(Add(endless, &handle), EFI_INVALID_PARAMETER);

  // A length of 3 is less than the four-byte header itself. The zeros behind it would otherwise
  // end the record properly.
  std::vector<uint8_t> short_header = {1, 3, 0, 0, 0, 0};
  EXPECT_EQ(Add(short_header, &handle), EFI_INVALID_PARAMETER);
  // Taken before the next call on purpose: a fault recorded for the NULL record would be left over
  // and fail the test in TearDown.
  EXPECT_EQ(TakeFaults(FaultKind::kService), 2u);
  EXPECT_EQ(smbios->Add(smbios, NULL, &handle, NULL), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(table.Records().empty());

  // Without strings a record ends in two NULs right after its fields.
  std::vector<uint8_t> bare = MakeRecord(127, {});
  bare.push_back(0x55);  // not part of the record
  ASSERT_EQ(Add(bare, &handle), EFI_SUCCESS);
  // Four header bytes and two NULs. The size comes from the scan for the end, so the extra 0x55 is
  // not copied.
  EXPECT_EQ(table.Records()[0].bytes.size(), 6u);
}

TEST_F(SmbiosTest, TheStructureTableEndsWithOneEndOfTableRecord) {
  AddNew(MakeRecord(EFI_SMBIOS_TYPE_BIOS_INFORMATION, {1}, {"Zema"}));
  std::vector<uint8_t> table_bytes = table.StructureTable();
  // The record, then type 127 with the next free handle.
  std::vector<uint8_t> expected = MakeRecord(0, {1}, {"Zema"});
  // The store assigns handle 0 to the first record, so the filler bytes become zeros in the
  // expected image.
  expected[2] = 0;
  expected[3] = 0;
  // Type 127, length 4, handle 1 with its low byte first, then the two NULs of a record without
  // strings.
  expected.insert(expected.end(), {127, 4, 1, 0, 0, 0});
  EXPECT_EQ(table_bytes, expected);

  // A driver's own end record goes last, only once.
  EFI_SMBIOS_HANDLE end = 0x100;
  ASSERT_EQ(Add(MakeRecord(EFI_SMBIOS_TYPE_END_OF_TABLE, {}), &end), EFI_SUCCESS);
  AddNew(MakeRecord(EFI_SMBIOS_TYPE_OEM_STRINGS, {0}));
  table_bytes = table.StructureTable();
  // The first record takes 4 + 1 + 5 + 1 = 11 bytes, the OEM record 4 + 1 + 2 = 7 and the end
  // record 6. A second end record would make this 30 instead of 24.
  ASSERT_EQ(table_bytes.size(), 11u + 7 + 6);
  // The OEM record was added after the end record but stands right behind the first one, so the
  // table does not simply follow add order.
  EXPECT_EQ(table_bytes[11], EFI_SMBIOS_TYPE_OEM_STRINGS);
  // The driver's handle 0x100 is kept, as bytes 0x00 and 0x01.
  EXPECT_EQ(std::vector<uint8_t>(table_bytes.end() - 6, table_bytes.end()),
            (std::vector<uint8_t>{127, 4, 0x00, 0x01, 0, 0}));
}

// Holds on to one entry point pointer while records come and go, and checks after each change that
// it still describes the current table.
TEST_F(SmbiosTest, EntryPointInModelMemoryFollowsChanges) {
  AddNew(MakeRecord(EFI_SMBIOS_TYPE_BIOS_INFORMATION, {1}, {"Zema"}));
  const SMBIOS_TABLE_3_0_ENTRY_POINT* entry = table.EntryPoint();
  // Compares the published copy with a freshly built table. The address and size are read from the
  // entry on each call, since both may change. An ASSERT that fails here leaves only the lambda,
  // and the test goes on.
  auto check = [&] {
    EXPECT_EQ(std::memcmp(entry->AnchorString, "_SM3_", 5), 0);
    EXPECT_EQ(Sum(reinterpret_cast<const uint8_t*>(entry), entry->EntryPointLength), 0);
    std::vector<uint8_t> expected = table.StructureTable();
    ASSERT_EQ(entry->TableMaximumSize, expected.size());
    ASSERT_TRUE(core.machine().memory().Covers(entry->TableAddress, expected.size()));
    // The address is used directly as a host pointer, which works because modelled memory is
    // mapped at its own addresses.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(entry->TableAddress), expected.data(),
                          expected.size()),
              0);
  };
  EXPECT_TRUE(core.machine().memory().Covers(reinterpret_cast<uint64_t>(entry), sizeof(*entry)));
  check();
  AddNew(MakeRecord(EFI_SMBIOS_TYPE_OEM_STRINGS, {1}, {"later"}));
  check();
  // Handle 0 is the BIOS record, the first one added, so the table now starts with a different
  // record.
  EXPECT_EQ(smbios->Remove(smbios, 0), EFI_SUCCESS);
  check();
  // The structure is rewritten in place: whoever was given its address earlier must still find it
  // there.
  EXPECT_EQ(table.EntryPoint(), entry);
}

// In the blob the table address is an offset into the blob, not a memory address, and the checksum
// has to match with that value in place.
TEST_F(SmbiosTest, BlobHasTheEntryPointAndTheTableAt0x20) {
  AddNew(MakeRecord(EFI_SMBIOS_TYPE_BIOS_INFORMATION, {1}, {"Zema"}));
  std::vector<uint8_t> blob = table.Blob();
  SMBIOS_TABLE_3_0_ENTRY_POINT entry;
  ASSERT_GE(blob.size(), SmbiosTable::kBlobTableOffset);
  // The size check above guarantees 0x20 bytes, enough for the 0x18 of the entry point. Copying it
  // out avoids reading the vector's bytes through a struct pointer.
  std::memcpy(&entry, blob.data(), sizeof(entry));
  EXPECT_EQ(entry.EntryPointLength, 0x18);
  EXPECT_EQ(entry.EntryPointRevision, 1);
  EXPECT_EQ(entry.MajorVersion, SmbiosTable::kMajorVersion);
  EXPECT_EQ(entry.MinorVersion, SmbiosTable::kMinorVersion);
  EXPECT_EQ(Sum(blob.data(), 0x18), 0);
  EXPECT_EQ(entry.TableAddress, 0x20u);
  std::vector<uint8_t> expected = table.StructureTable();
  EXPECT_EQ(entry.TableMaximumSize, expected.size());
  // The entry point ends at 0x18 and the table starts at 0x20. It must run to the very end of the
  // blob, with nothing after it.
  EXPECT_EQ(std::vector<uint8_t>(blob.begin() + 0x20, blob.end()), expected);
}

//
// dmidecode reads the blob.
//

std::string FindDmidecode() {
  // Looks in fixed places because the sbin directories are often not in an ordinary user's PATH.
  // The first executable match wins, and an empty result makes the test skip.
  for (const char* path : {"/usr/sbin/dmidecode", "/sbin/dmidecode", "/usr/bin/dmidecode"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

// Writes the blob to a temporary file, runs the tool on it and returns what it printed. Failures
// come back as text too, so they show up in the message of the first check that does not match.
std::string RunDmidecode(const std::string& tool, const std::vector<uint8_t>& blob) {
  char path[] = "/tmp/smbios-blob-XXXXXX";
  // mkstemp replaces the X characters in the array itself, so the path is the real file name from
  // here on.
  int fd = mkstemp(path);
  if (fd < 0) return "mkstemp failed";
  bool written = write(fd, blob.data(), blob.size()) == static_cast<ssize_t>(blob.size());
  close(fd);
  std::string output = written ? "" : "write failed";
  if (written) {
    // Error output is merged into the same stream, so complaints from the tool reach the checks as
    // well.
    std::string command = tool + " --from-dump " + path + " 2>&1";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      std::array<char, 4096> chunk;
      size_t got;
      // The chunk is not NUL-terminated, so it is appended by count. A count of 0 means the end of
      // the output or an error, and both stop the loop.
      while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        output.append(chunk.data(), got);
      pclose(pipe);
    }
  }
  // pclose has waited for the tool to finish, so the file is no longer needed. This also runs when
  // the write or popen failed.
  unlink(path);
  return output;
}

// Has an independent parser read a blob made of full structures, one updated string, OEM strings
// and a record of a type of its own.
TEST_F(SmbiosTest, DmidecodeReadsTheBlob) {
  std::string tool = FindDmidecode();
  if (tool.empty()) GTEST_SKIP() << "dmidecode is not installed (tools/setup-deps installs it)";

  SMBIOS_TABLE_TYPE0 bios{};
  bios.Hdr = {EFI_SMBIOS_TYPE_BIOS_INFORMATION, sizeof(bios), SMBIOS_HANDLE_PI_RESERVED};
  // These are string numbers, not text: they point at the three strings appended below, so the
  // order there must match.
  bios.Vendor = 1;
  bios.BiosVersion = 2;
  bios.BiosReleaseDate = 3;
  bios.BiosSize = 0xFF;
  bios.BiosCharacteristics = MISC_BIOS_CHARACTERISTICS_UPGRADEABLE;
  bios.BIOSCharacteristicsExtensionBytes[1] = MISC_BIOS_CHARACTERISTICS_EXT2_UEFI;
  bios.SystemBiosMajorRelease = 1;
  bios.SystemBiosMinorRelease = 2;
  bios.EmbeddedControllerFirmwareMajorRelease = 0xFF;
  bios.EmbeddedControllerFirmwareMinorRelease = 0xFF;
  // A BiosSize of 0xFF refers the reader to this field, which combines a unit and a count: 16 MB
  // here.
  bios.ExtendedBiosSize = EXTENDED_BIOS_SIZE_UNIT_MB | 16;
  std::vector<uint8_t> type0(reinterpret_cast<uint8_t*>(&bios),
                             reinterpret_cast<uint8_t*>(&bios) + sizeof(bios));
  for (const char* s : {"Zema Systems", "1.2.3", "04/01/2024"}) {
    // Copying strlen + 1 bytes brings each string's NUL along. The single zero pushed after the
    // loop closes the set.
    type0.insert(type0.end(), s, s + std::strlen(s) + 1);
  }
  type0.push_back(0);
  AddNew(type0);

  SMBIOS_TABLE_TYPE1 system{};
  // The header says handle 0, which the BIOS record already has. That does no harm, because AddNew
  // asks for a free handle and the store writes 1 into its copy.
  system.Hdr = {EFI_SMBIOS_TYPE_SYSTEM_INFORMATION, sizeof(system), 0};
  system.Manufacturer = 1;
  system.ProductName = 2;
  system.WakeUpType = SystemWakeupTypePowerSwitch;
  std::vector<uint8_t> type1(reinterpret_cast<uint8_t*>(&system),
                             reinterpret_cast<uint8_t*>(&system) + sizeof(system));
  for (const char* s : {"Zema Systems", "Placeholder"}) {
    type1.insert(type1.end(), s, s + std::strlen(s) + 1);
  }
  type1.push_back(0);
  EFI_SMBIOS_HANDLE system_handle = AddNew(type1);
  UINTN product = 2;
  char name[] = "R2 Server";
  // Exchanges "Placeholder" for a shorter name, so the tool also parses a record that was rebuilt
  // after it was added.
  ASSERT_EQ(smbios->UpdateString(smbios, &system_handle, &product, name), EFI_SUCCESS);

  // The field is the number of strings that follow.
  AddNew(MakeRecord(EFI_SMBIOS_TYPE_OEM_STRINGS, {2}, {"board rev 3", "bmc 1.07"}));
  AddNew(MakeRecord(128, {0xDE, 0xAD, 0xBE, 0xEF}));

  std::string out = RunDmidecode(tool, table.Blob());
  EXPECT_THAT(out, HasSubstr("SMBIOS 3.4.0 present"));
  EXPECT_THAT(out, HasSubstr("Handle 0x0000, DMI type 0, 26 bytes"));
  EXPECT_THAT(out, HasSubstr("BIOS Information"));
  EXPECT_THAT(out, HasSubstr("Vendor: Zema Systems"));
  EXPECT_THAT(out, HasSubstr("Version: 1.2.3"));
  EXPECT_THAT(out, HasSubstr("Release Date: 04/01/2024"));
  EXPECT_THAT(out, HasSubstr("UEFI is supported"));
  EXPECT_THAT(out, HasSubstr("Handle 0x0001, DMI type 1, 27 bytes"));
  EXPECT_THAT(out, HasSubstr("Product Name: R2 Server"));
  EXPECT_THAT(out, HasSubstr("Wake-up Type: Power Switch"));
  EXPECT_THAT(out, HasSubstr("String 2: bmc 1.07"));
  EXPECT_THAT(out, HasSubstr("DMI type 128, 8 bytes"));
  // The test adds no end record, so this one comes from the table itself.
  EXPECT_THAT(out, HasSubstr("End Of Table"));
  // These absence checks mean something only because the ones above have already shown that the
  // tool parsed the blob.
  EXPECT_THAT(out, Not(HasSubstr("Invalid")));
  EXPECT_THAT(out, Not(HasSubstr("Wrong")));
}

}  // namespace
}  // namespace host::dxe
