// The ACPI tables: install and uninstall, the checksum fix-up, reading
// the tables back, notifications, and the RSDP and XSDT that list them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Host/DxeCore/Tables/AcpiTables.h"
#include "Host/DxeCore/Tables/Test/TablesTest.h"

namespace host::dxe {
namespace {

using ::testing::ElementsAre;
using testing::TablesTest;

// A description table of the given length with a patterned body and a
// checksum that is certainly wrong.
std::vector<uint8_t> MakeTable(UINT32 signature, UINT32 length) {
  // The length must reach past the checksum at offset 9. The signature goes to offset 0 and the
  // length to offset 4, over the pattern.
  std::vector<uint8_t> bytes(length);
  for (UINT32 i = 0; i < length; i++) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  std::memcpy(bytes.data(), &signature, 4);
  std::memcpy(bytes.data() + 4, &length, 4);
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  // Makes the bytes add up to 1 instead of 0: taking the old sum away leaves 0, and the extra 1
  // spoils it.
  bytes[9] = static_cast<uint8_t>(bytes[9] - sum + 1);
  return bytes;
}

// Byte sum modulo 256, which is 0 for an ACPI table with a correct checksum.
uint8_t Sum(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint8_t sum = 0;
  for (size_t i = 0; i < size; i++) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

constexpr UINT32 kApic = EFI_ACPI_MULTIPLE_APIC_DESCRIPTION_TABLE_SIGNATURE;
constexpr UINT32 kFacp = EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE_SIGNATURE;
constexpr UINT32 kDsdt = EFI_ACPI_DIFFERENTIATED_SYSTEM_DESCRIPTION_TABLE_SIGNATURE;
constexpr UINT32 kFacs = EFI_ACPI_FIRMWARE_ACPI_CONTROL_STRUCTURE_SIGNATURE;
constexpr UINT32 kGtdt = EFI_ACPI_GENERIC_TIMER_DESCRIPTION_TABLE_SIGNATURE;

// Sets up one table store per test, with both of its protocols. The members are initialized in
// order, so model must stay ahead of the two pointers taken from it.
class AcpiTest : public TablesTest {
 protected:
  // Expects success and returns the new key. The size passed is that of the whole buffer, which
  // may be longer than the table in it.
  UINTN Install(const std::vector<uint8_t>& table) {
    UINTN key = 0;
    EXPECT_EQ(acpi->InstallAcpiTable(acpi, const_cast<uint8_t*>(table.data()), table.size(), &key),
              EFI_SUCCESS);
    return key;
  }
  // The addresses of the tables at the given install positions, for comparison with the XSDT
  // entries. A position that does not exist throws from at().
  std::vector<uint64_t> TablesAt(std::initializer_list<size_t> indexes) {
    auto tables = model.Tables();
    std::vector<uint64_t> out;
    for (size_t i : indexes) out.push_back(reinterpret_cast<uint64_t>(tables.at(i).address));
    return out;
  }

  AcpiTables model{core};
  EFI_ACPI_TABLE_PROTOCOL* acpi = model.table_protocol();
  EFI_ACPI_SDT_PROTOCOL* sdt = model.sdt_protocol();
};

TEST_F(AcpiTest, InstallKeepsACopyWithItsChecksumFixed) {
  std::vector<uint8_t> source = MakeTable(kApic, 100);
  // Bytes past Length are not part of the table.
  std::vector<uint8_t> buffer = source;
  // Gives a 120-byte buffer around a table whose Length says 100; the 0xEE bytes must not turn up
  // in the copy.
  buffer.resize(120, 0xEE);
  UINTN key = Install(buffer);
  EXPECT_NE(key, 0u);

  auto tables = model.Tables();
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].SignatureText(), "APIC");
  EXPECT_EQ(tables[0].key, key);
  ASSERT_EQ(tables[0].bytes.size(), 100u);
  EXPECT_EQ(Sum(tables[0].bytes.data(), 100), 0);
  std::vector<uint8_t> expected = source;
  // Takes the fixed checksum from the result, so the comparison allows a difference in that byte
  // and nowhere else.
  expected[9] = tables[0].bytes[9];
  EXPECT_EQ(tables[0].bytes, expected);
  EXPECT_NE(tables[0].address, buffer.data());
  // The copy has to be in the machine's memory, not just apart from the caller's buffer.
  EXPECT_TRUE(core.machine().memory().Covers(reinterpret_cast<uint64_t>(tables[0].address), 100));
  EXPECT_EQ(std::memcmp(tables[0].address, tables[0].bytes.data(), 100), 0);
}

TEST_F(AcpiTest, TheFacsIsKeptAsItIsAndAligned) {
  // A FACS has no checksum field, and its byte 9 belongs to other data, so a fix-up would damage
  // it. The ACPI specification asks for 64-byte alignment.
  std::vector<uint8_t> facs = MakeTable(kFacs, 64);
  Install(facs);
  auto tables = model.Tables();
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].bytes, facs);
  EXPECT_EQ(reinterpret_cast<uint64_t>(tables[0].address) % 64, 0u);
}

TEST_F(AcpiTest, BuffersShorterThanTheirTableAreRefused) {
  // The size is kept apart from the buffer, so a case can claim fewer bytes than the buffer really
  // has.
  struct Case {
    const char* name;
    std::vector<uint8_t> buffer;
    size_t size;
  };
  std::vector<uint8_t> shortened = MakeTable(kApic, 100);
  std::vector<uint8_t> tiny_length = MakeTable(kApic, 36);
  // A Length of 20 is below the 36-byte description header, although the buffer itself is long
  // enough.
  UINT32 small = 20;
  std::memcpy(tiny_length.data() + 4, &small, 4);
  const Case cases[] = {
      {"shorter than the header", MakeTable(kApic, 36), 35},
      {"shorter than its Length", shortened, 99},
      {"Length below the header", tiny_length, 36},
      {"a FACS shorter than 64 bytes", MakeTable(kFacs, 40), 40},
      {"no signature and length", MakeTable(kApic, 36), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UINTN key = 0;
    EXPECT_EQ(acpi->InstallAcpiTable(acpi, const_cast<uint8_t*>(c.buffer.data()), c.size, &key),
              EFI_INVALID_PARAMETER);
  }
  UINTN key = 0;
  EXPECT_EQ(acpi->InstallAcpiTable(acpi, NULL, 36, &key), EFI_INVALID_PARAMETER);
  std::vector<uint8_t> table = MakeTable(kApic, 36);
  EXPECT_EQ(acpi->InstallAcpiTable(acpi, table.data(), table.size(), NULL), EFI_INVALID_PARAMETER);
  // None of the refused calls may leave a table behind.
  EXPECT_TRUE(model.Tables().empty());
}

TEST_F(AcpiTest, GetAcpiTableReturnsTheCopiesInInstallOrder) {
  UINTN k1 = Install(MakeTable(kFacp, 276));
  UINTN k2 = Install(MakeTable(kDsdt, 50));
  UINTN k3 = Install(MakeTable(kApic, 44));

  std::vector<UINT32> signatures;
  std::vector<UINTN> keys;
  EFI_ACPI_SDT_HEADER* table = nullptr;
  EFI_ACPI_TABLE_VERSION version = 0;
  UINTN key = 0;
  for (UINTN index = 0; sdt->GetAcpiTable(index, &table, &version, &key) == EFI_SUCCESS; index++) {
    // Stops the loop if GetAcpiTable fails to report the end; three tables give indexes 0 to 2.
    ASSERT_LT(index, 4u);
    EXPECT_EQ(Sum(table, table->Length), 0);
    EXPECT_EQ(version, AcpiTables::kVersions);
    // The caller gets the address of the stored table itself, not a further copy.
    EXPECT_EQ(reinterpret_cast<const void*>(table), model.Tables()[index].address);
    signatures.push_back(table->Signature);
    keys.push_back(key);
  }
  EXPECT_THAT(signatures, ElementsAre(kFacp, kDsdt, kApic));
  EXPECT_THAT(keys, ElementsAre(k1, k2, k3));
  EXPECT_EQ(sdt->GetAcpiTable(3, &table, &version, &key), EFI_NOT_FOUND);
  EXPECT_EQ(sdt->GetAcpiTable(0, NULL, &version, &key), EFI_INVALID_PARAMETER);
  EXPECT_EQ(sdt->AcpiVersion, AcpiTables::kVersions);
}

TEST_F(AcpiTest, UninstallRemovesByKey) {
  UINTN k1 = Install(MakeTable(kApic, 44));
  UINTN k2 = Install(MakeTable(kGtdt, 96));
  EXPECT_EQ(acpi->UninstallAcpiTable(acpi, k1), EFI_SUCCESS);
  // A key works once; the second try finds nothing, just like a key that was not handed out.
  EXPECT_EQ(acpi->UninstallAcpiTable(acpi, k1), EFI_NOT_FOUND);
  EXPECT_EQ(acpi->UninstallAcpiTable(acpi, 0x1234), EFI_NOT_FOUND);

  EFI_ACPI_SDT_HEADER* table = nullptr;
  EFI_ACPI_TABLE_VERSION version = 0;
  UINTN key = 0;
  // Indexes close up after a removal: the GTDT was at 1 and is now at 0.
  ASSERT_EQ(sdt->GetAcpiTable(0, &table, &version, &key), EFI_SUCCESS);
  EXPECT_EQ(table->Signature, kGtdt);
  EXPECT_EQ(key, k2);
  EXPECT_EQ(sdt->GetAcpiTable(1, &table, &version, &key), EFI_NOT_FOUND);
  // A removed key is never handed out again.
  EXPECT_NE(Install(MakeTable(kApic, 44)), k1);
}

TEST_F(AcpiTest, OnlyOneFadtDsdtAndFacs) {
  for (UINT32 signature : {kFacp, kDsdt, kFacs}) {
    // 64 bytes satisfies the minimum size of a FACS, so the second install is refused for being a
    // duplicate and not for its length.
    std::vector<uint8_t> table = MakeTable(signature, 64);
    Install(table);
    UINTN key = 0;
    EXPECT_EQ(acpi->InstallAcpiTable(acpi, table.data(), table.size(), &key), EFI_ACCESS_DENIED);
  }
  // Other tables may repeat.
  Install(MakeTable(EFI_ACPI_SECONDARY_SYSTEM_DESCRIPTION_TABLE_SIGNATURE, 40));
  Install(MakeTable(EFI_ACPI_SECONDARY_SYSTEM_DESCRIPTION_TABLE_SIGNATURE, 40));
  // One each of the three single tables, and two SSDTs.
  EXPECT_EQ(model.Tables().size(), 5u);
}

TEST_F(AcpiTest, TheCoreOwnsTheRootTables) {
  // The table is well formed apart from its checksum, so the refusal comes from its signature. It
  // is also reported as a service fault.
  std::vector<uint8_t> xsdt = MakeTable(EFI_ACPI_EXTENDED_SYSTEM_DESCRIPTION_TABLE_SIGNATURE, 44);
  UINTN key = 0;
  EXPECT_EQ(acpi->InstallAcpiTable(acpi, xsdt.data(), xsdt.size(), &key), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TakeFaults(FaultKind::kService), 1u);
}

TEST_F(AcpiTest, TheXsdtListsTheInstalledTablesButTheDsdtAndFacs) {
  // Taken before the first install and kept, so the checks below read the same RSDP after each
  // change and show that it is updated in place.
  const auto* rsdp = model.Rsdp();
  auto check_roots = [&] {
    EXPECT_EQ(rsdp->Signature, EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER_SIGNATURE);
    EXPECT_EQ(rsdp->Revision, 2);
    EXPECT_EQ(std::memcmp(rsdp->OemId, "ZEMA  ", 6), 0);
    EXPECT_EQ(rsdp->Length, 36u);
    EXPECT_EQ(rsdp->RsdtAddress, 0u);
    // The RSDP has two checksums: one over the first 20 bytes, the ACPI 1.0 part, and one over all
    // 36.
    EXPECT_EQ(Sum(rsdp, 20), 0);
    EXPECT_EQ(Sum(rsdp, 36), 0);
    // Fetched again on each call, because the XSDT may have moved since the last change.
    const auto* xsdt = model.Xsdt();
    EXPECT_EQ(rsdp->XsdtAddress, reinterpret_cast<uint64_t>(xsdt));
    EXPECT_EQ(xsdt->Signature, EFI_ACPI_EXTENDED_SYSTEM_DESCRIPTION_TABLE_SIGNATURE);
    EXPECT_EQ(xsdt->Revision, 1);
    EXPECT_EQ(Sum(xsdt, xsdt->Length), 0);
    EXPECT_TRUE(core.machine().memory().Covers(rsdp->XsdtAddress, xsdt->Length));
  };
  check_roots();
  EXPECT_TRUE(model.XsdtEntries().empty());

  Install(MakeTable(kFacp, 276));
  Install(MakeTable(kDsdt, 50));
  Install(MakeTable(kFacs, 64));
  UINTN apic = Install(MakeTable(kApic, 44));
  Install(MakeTable(kGtdt, 96));
  check_roots();
  // Positions 1 and 2 are the DSDT and the FACS, which are reached through the FADT instead of the
  // XSDT.
  EXPECT_EQ(model.XsdtEntries(), TablesAt({0, 3, 4}));

  ASSERT_EQ(acpi->UninstallAcpiTable(acpi, apic), EFI_SUCCESS);
  check_roots();
  // With the APIC table gone, the GTDT moves from position 4 to 3.
  EXPECT_EQ(model.XsdtEntries(), TablesAt({0, 3}));
  EXPECT_EQ(model.Rsdp(), rsdp);
}

// Global because the notify function gets no context argument. It outlives a test, so a test using
// it clears it first.
std::vector<std::pair<UINT32, UINTN>> gNotified;

EFI_STATUS EFIAPI RecordNotify(IN EFI_ACPI_SDT_HEADER* Table, IN EFI_ACPI_TABLE_VERSION,
                               IN UINTN TableKey) {
  gNotified.emplace_back(Table->Signature, TableKey);
  return EFI_SUCCESS;
}

TEST_F(AcpiTest, NotificationsSeeEachInstall) {
  gNotified.clear();
  ASSERT_EQ(sdt->RegisterNotify(TRUE, RecordNotify), EFI_SUCCESS);
  UINTN key = Install(MakeTable(kApic, 44));
  ASSERT_EQ(gNotified.size(), 1u);
  EXPECT_EQ(gNotified[0], std::make_pair(kApic, key));

  ASSERT_EQ(sdt->RegisterNotify(FALSE, RecordNotify), EFI_SUCCESS);
  // Installed after the function was unregistered, so the count must stay at 1.
  Install(MakeTable(kGtdt, 96));
  EXPECT_EQ(gNotified.size(), 1u);
  // Unregistering a function that is no longer registered is an error, and so is registering NULL.
  EXPECT_EQ(sdt->RegisterNotify(FALSE, RecordNotify), EFI_INVALID_PARAMETER);
  EXPECT_EQ(sdt->RegisterNotify(TRUE, NULL), EFI_INVALID_PARAMETER);
}

TEST_F(AcpiTest, TheAmlMembersAreUnsupported) {
  EFI_ACPI_HANDLE handle = nullptr;
  EFI_ACPI_DATA_TYPE type = 0;
  const VOID* data = nullptr;
  UINTN size = 0;
  const std::function<EFI_STATUS()> calls[] = {
      [&] { return sdt->Open(nullptr, &handle); },
      [&] { return sdt->OpenSdt(1, &handle); },
      [&] { return sdt->Close(handle); },
      [&] { return sdt->GetChild(handle, &handle); },
      [&] { return sdt->GetOption(handle, 0, &type, &data, &size); },
      [&] { return sdt->SetOption(handle, 0, data, size); },
      [&] { return sdt->FindPath(handle, nullptr, &handle); },
  };
  for (const auto& call : calls) {
    EXPECT_EQ(call(), EFI_UNSUPPORTED);
    // Taken inside the loop, so that each call has to record its own fault and one call cannot
    // cover for another.
    EXPECT_EQ(TakeFaults(FaultKind::kUnsupported), 1u);
  }
}

}  // namespace
}  // namespace host::dxe
