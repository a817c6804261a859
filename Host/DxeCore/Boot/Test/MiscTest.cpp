// The table itself, CRC-32, the configuration table, the small services,
// the image services hand-off, and what ExitBootServices leaves behind.

#include <Guid/EventGroup.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Host/DxeCore/Boot/Test/BootServicesFixture.h"

namespace host::dxe::testing {
namespace {

EFI_GUID kTableX = {0x5F0C9B3E, 0x1A22, 0x4C61, {0x8E, 0x77, 0x10, 0x20, 0x30, 0x40, 0x50, 0x01}};
// Differs from the first GUID in the last byte only, so a comparison that stops early would take
// the two for the same table.
EFI_GUID kTableY = {0x5F0C9B3E, 0x1A22, 0x4C61, {0x8E, 0x77, 0x10, 0x20, 0x30, 0x40, 0x50, 0x02}};

// Adds the header check that the table tests share; it uses the service itself to compute the sum.
class MiscTest : public BootServicesTest {
 protected:
  // True when the header's CRC32 covers its HeaderSize bytes as it should.
  bool CrcRight(EFI_TABLE_HEADER& header) {
    // The sum is defined over the header with its own CRC32 field at zero, so the field is saved,
    // cleared for the computation and then put back. The header belongs to a live table, so
    // leaving it cleared would spoil every later check.
    UINT32 stored = header.CRC32;
    header.CRC32 = 0;
    UINT32 crc = 0;
    EXPECT_EQ(gBS->CalculateCrc32(&header, header.HeaderSize, &crc), EFI_SUCCESS);
    header.CRC32 = stored;
    return crc == stored;
  }
};

TEST_F(MiscTest, Crc32IsTheIeeeOne) {
  struct Case {
    const char* data;
    UINT32 crc;
  };
  const Case cases[] = {
      {"123456789", 0xCBF43926},
      {"a", 0xE8B7BE43},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.data);
    UINT32 crc = 0;
    // strlen leaves out the terminator, which must not enter the sum. The cast is needed because
    // the service takes a non-const pointer, though it only reads the data.
    ASSERT_EQ(gBS->CalculateCrc32(const_cast<char*>(test.data), std::strlen(test.data), &crc),
              EFI_SUCCESS);
    EXPECT_EQ(crc, test.crc);
  }
  UINT32 crc = 0;
  char byte = 0;
  // No data, no length and no place for the result are each refused, with the other arguments
  // valid so that only one reason is left.
  EXPECT_EQ(gBS->CalculateCrc32(nullptr, 1, &crc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gBS->CalculateCrc32(&byte, 0, &crc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gBS->CalculateCrc32(&byte, 1, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(MiscTest, TableHasItsHeaderAndEveryMember) {
  EXPECT_EQ(gBS->Hdr.Signature, EFI_BOOT_SERVICES_SIGNATURE);
  EXPECT_EQ(gBS->Hdr.Revision, EFI_BOOT_SERVICES_REVISION);
  EXPECT_EQ(gBS->Hdr.HeaderSize, sizeof(EFI_BOOT_SERVICES));
  EXPECT_TRUE(CrcRight(gBS->Hdr));
  // The table is memory of the machine, as firmware expects of a pointer.
  EXPECT_NE(core.machine().memory().Find(reinterpret_cast<uint64_t>(gBS)), nullptr);

  // After the header the table is a run of pointer-sized members, so it can be walked as an array,
  // and a member left unset shows up by its index.
  const auto* members =
      reinterpret_cast<void* const*>(reinterpret_cast<uint8_t*>(gBS) + sizeof(EFI_TABLE_HEADER));
  // Turns the byte offset of Reserved into an index: subtract the header, then divide by the
  // pointer size. A member 16 bytes past the header would have index 2 with 8-byte pointers.
  constexpr size_t kReserved =
      (OFFSET_OF(EFI_BOOT_SERVICES, Reserved) - sizeof(EFI_TABLE_HEADER)) / sizeof(void*);
  for (size_t i = 0; i < (sizeof(EFI_BOOT_SERVICES) - sizeof(EFI_TABLE_HEADER)) / sizeof(void*);
       i++) {
    SCOPED_TRACE(i);
    if (i == kReserved) {
      EXPECT_EQ(members[i], nullptr);
    } else {
      EXPECT_NE(members[i], nullptr);
    }
  }
}

TEST_F(MiscTest, ConfigurationTableAddReplaceRemove) {
  EFI_SYSTEM_TABLE system{};
  system.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  system.Hdr.Revision = EFI_SYSTEM_TABLE_REVISION;
  system.Hdr.HeaderSize = sizeof system;
  // Besides handing over the table, this fills in its CRC: the field was zero until now and the
  // next line expects it to be right.
  bs.SetSystemTable(&system);
  EXPECT_TRUE(CrcRight(system.Hdr));

  // Whoever waits for a table waits in the group of its GUID.
  NotifyLog log;
  NotifyContext context{&log, 0};
  EFI_EVENT event = nullptr;
  // The event joins the group named by kTableX, so changes to that table signal it and changes to
  // kTableY do not.
  ASSERT_EQ(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, LoggingNotify, &context, &kTableX,
                               &event),
            EFI_SUCCESS);

  // The tables are known by address only; the different variables let a replaced pointer be told
  // from the old one.
  int x1 = 1, x2 = 2, y = 3;
  ASSERT_EQ(gBS->InstallConfigurationTable(&kTableX, &x1), EFI_SUCCESS);
  ASSERT_EQ(gBS->InstallConfigurationTable(&kTableY, &y), EFI_SUCCESS);
  ASSERT_EQ(system.NumberOfTableEntries, 2u);
  EXPECT_TRUE(SameGuid(system.ConfigurationTable[0].VendorGuid, kTableX));
  EXPECT_EQ(system.ConfigurationTable[1].VendorTable, &y);
  EXPECT_TRUE(CrcRight(system.Hdr));
  // Two tables went in but only one call was logged, because the second has another GUID.
  EXPECT_EQ(log.calls.size(), 1u);

  ASSERT_EQ(gBS->InstallConfigurationTable(&kTableX, &x2), EFI_SUCCESS);
  // A known GUID replaces its entry in place: the count stays 2 and the entry keeps index 0.
  EXPECT_EQ(system.NumberOfTableEntries, 2u);
  EXPECT_EQ(system.ConfigurationTable[0].VendorTable, &x2);
  EXPECT_TRUE(CrcRight(system.Hdr));

  // A null table removes the entry. The array stays dense, so kTableY moves from index 1 to index
  // 0.
  ASSERT_EQ(gBS->InstallConfigurationTable(&kTableX, nullptr), EFI_SUCCESS);
  ASSERT_EQ(system.NumberOfTableEntries, 1u);
  EXPECT_TRUE(SameGuid(system.ConfigurationTable[0].VendorGuid, kTableY));
  EXPECT_TRUE(CrcRight(system.Hdr));
  // Adding, replacing and removing kTableX each signalled the group once.
  EXPECT_EQ(log.calls.size(), 3u);
  EXPECT_EQ(gBS->InstallConfigurationTable(&kTableX, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(gBS->InstallConfigurationTable(nullptr, &x1), EFI_INVALID_PARAMETER);

  // The array is the core's runtime memory, and grows as tables come.
  std::vector<EFI_GUID> guids(40, kTableX);
  for (size_t i = 0; i < guids.size(); i++) {
    // Values 0 to 39 make the 40 GUIDs distinct and stay clear of the 0x8E that kTableX and
    // kTableY have in this byte.
    guids[i].Data4[0] = static_cast<UINT8>(i);
    ASSERT_EQ(gBS->InstallConfigurationTable(&guids[i], &x1), EFI_SUCCESS);
  }
  // kTableY was still there, so 1 + 40 = 41 entries, and the last GUID added is at index 40.
  ASSERT_EQ(system.NumberOfTableEntries, 41u);
  EXPECT_TRUE(SameGuid(system.ConfigurationTable[40].VendorGuid, guids[39]));
  EXPECT_TRUE(CrcRight(system.Hdr));
  auto held = bs.HeldBy(kCoreImage);
  // One allocation only: arrays outgrown on the way have been freed, not left behind.
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].address, reinterpret_cast<uint64_t>(system.ConfigurationTable));
  EXPECT_EQ(held[0].type, EfiRuntimeServicesData);
  // At least the space in use; the array may have room to spare.
  EXPECT_GE(held[0].size, 41 * sizeof(EFI_CONFIGURATION_TABLE));
}

TEST_F(MiscTest, StallCountWatchdogAndMemoryFill) {
  uint64_t start = clock().Now();
  EXPECT_EQ(gBS->Stall(1500), EFI_SUCCESS);
  // Stall counts microseconds and the clock nanoseconds, so 1500 becomes 1500000. The equality is
  // exact because the simulated clock moves by the stall alone.
  EXPECT_EQ(clock().Now() - start, 1'500'000u);

  UINT64 first = 0, second = 0;
  ASSERT_EQ(gBS->GetNextMonotonicCount(&first), EFI_SUCCESS);
  ASSERT_EQ(gBS->GetNextMonotonicCount(&second), EFI_SUCCESS);
  EXPECT_EQ(second, first + 1);
  bs.set_monotonic_count(5ull << 32);
  ASSERT_EQ(gBS->GetNextMonotonicCount(&first), EFI_SUCCESS);
  // The call returns the count as set and moves on afterwards, so the value set is the next one
  // handed out, even above 32 bits.
  EXPECT_EQ(first, 5ull << 32);
  EXPECT_EQ(gBS->GetNextMonotonicCount(nullptr), EFI_INVALID_PARAMETER);

  core.SetRunningImage(9);
  CHAR16 data[] = u"Boot";
  EXPECT_EQ(gBS->SetWatchdogTimer(300, 0x10001, sizeof data, data), EFI_SUCCESS);
  // A timeout of 0 turns the watchdog off, and is recorded as a setting like any other.
  EXPECT_EQ(gBS->SetWatchdogTimer(0, 0, 0, nullptr), EFI_SUCCESS);
  const auto& settings = bs.WatchdogSettings();
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0].timeout_seconds, 300u);
  EXPECT_EQ(settings[0].code, 0x10001u);
  // The size is given in bytes: sizeof data is 10, which makes 5 characters, so the terminator is
  // part of what is kept.
  EXPECT_EQ(settings[0].data, std::u16string(u"Boot", 5));
  EXPECT_EQ(settings[0].image, 9u);
  EXPECT_EQ(settings[1].timeout_seconds, 0u);

  char text[] = "abcdefgh";
  // Source and destination overlap with the destination ahead. A plain forward byte copy would
  // overwrite the source while reading it and give "abababgh".
  gBS->CopyMem(text + 2, text, 4);
  EXPECT_STREQ(text, "ababcdgh");
  // The overlap the other way round: "babc" moves down one place over the start, and the tail
  // "cdgh" stays.
  gBS->CopyMem(text, text + 1, 4);
  EXPECT_STREQ(text, "babccdgh");
  // The length comes before the value here, unlike in memset.
  gBS->SetMem(text + 6, 2, 'z');
  EXPECT_STREQ(text, "babccdzz");
}

// Gives answers that can be recognised: its own address as the image handle, and an error from
// StartImage that could not be mistaken for a default success.
class FakeImages : public ImageServices {
 public:
  EFI_STATUS LoadImage(BOOLEAN, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL*, VOID*, UINTN,
                       EFI_HANDLE* ImageHandle) override {
    *ImageHandle = this;
    return EFI_SUCCESS;
  }
  EFI_STATUS StartImage(EFI_HANDLE, UINTN*, CHAR16**) override { return EFI_LOAD_ERROR; }
  EFI_STATUS Exit(EFI_HANDLE, EFI_STATUS, UINTN, CHAR16*) override { return EFI_SUCCESS; }
  EFI_STATUS UnloadImage(EFI_HANDLE) override { return EFI_SUCCESS; }
};

TEST_F(MiscTest, ImageServicesAreHandedOn) {
  EFI_HANDLE image = nullptr;
  // With no image services set, the call is refused and leaves a fault, rather than failing
  // silently.
  EXPECT_EQ(gBS->LoadImage(FALSE, nullptr, nullptr, nullptr, 0, &image), EFI_UNSUPPORTED);
  EXPECT_EQ(Take(FaultKind::kUnsupported), 1u);

  FakeImages images;
  bs.SetImageServices(&images);
  EXPECT_EQ(gBS->LoadImage(FALSE, nullptr, nullptr, nullptr, 0, &image), EFI_SUCCESS);
  EXPECT_EQ(image, static_cast<EFI_HANDLE>(&images));
  EXPECT_EQ(gBS->StartImage(image, nullptr, nullptr), EFI_LOAD_ERROR);
}

TEST_F(MiscTest, AfterExitBootServicesEveryServiceIsRefused) {
  EFI_HANDLE handle = NewHandle();
  EFI_EVENT timer = nullptr;
  NotifyLog log;
  NotifyContext context{&log, 0};
  ASSERT_EQ(gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, LoggingNotify, &context,
                             &timer),
            EFI_SUCCESS);
  // The period is in units of 100 ns, so 10000 is 1 ms. Had the timer survived the exit, the 50 ms
  // advance below would cover 50 periods.
  ASSERT_EQ(gBS->SetTimer(timer, TimerPeriodic, 10'000), EFI_SUCCESS);
  NotifyLog runtime_log;
  NotifyContext runtime_context{&runtime_log, 1};
  EFI_EVENT address_change = nullptr;
  // This event type belongs to the virtual address change group, which is signalled at the end of
  // the test, after boot services are gone.
  ASSERT_EQ(gBS->CreateEvent(EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE, TPL_NOTIFY, LoggingNotify,
                             &runtime_context, &address_change),
            EFI_SUCCESS);
  // The host's own way to exit takes no map key, so no memory map has to be read first.
  ASSERT_EQ(bs.ExitBootServices(handle), EFI_SUCCESS);
  EXPECT_TRUE(core.BootServicesEnded());
  EXPECT_FALSE(core.machine().interrupts_enabled());

  // The timer interrupt is off for good.
  clock().Advance(50'000'000);
  EXPECT_TRUE(log.calls.empty());

  void* interface = nullptr;
  EFI_EVENT event = nullptr;
  UINT64 count = 0;
  UINT32 crc = 0;
  EFI_PHYSICAL_ADDRESS pages = 0;
  struct Case {
    const char* what;
    std::function<EFI_STATUS()> call;
  };
  const Case cases[] = {
      {"CreateEvent", [&] { return gBS->CreateEvent(0, 0, nullptr, nullptr, &event); }},
      {"SetTimer", [&] { return gBS->SetTimer(timer, TimerCancel, 0); }},
      {"AllocatePages",
       [&] { return gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &pages); }},
      {"HandleProtocol", [&] { return gBS->HandleProtocol(handle, &kProtocolC, &interface); }},
      {"InstallProtocolInterface",
       [&] {
         return gBS->InstallProtocolInterface(&handle, &kProtocolA, EFI_NATIVE_INTERFACE, nullptr);
       }},
      {"LocateProtocol", [&] { return gBS->LocateProtocol(&kProtocolC, nullptr, &interface); }},
      {"InstallConfigurationTable",
       [&] { return gBS->InstallConfigurationTable(&kProtocolA, &count); }},
      {"Stall", [&] { return gBS->Stall(1); }},
      {"GetNextMonotonicCount", [&] { return gBS->GetNextMonotonicCount(&count); }},
      {"CalculateCrc32", [&] { return gBS->CalculateCrc32(&count, sizeof count, &crc); }},
      {"ExitBootServices", [&] { return gBS->ExitBootServices(handle, bs.MapKey()); }},
      {"the host ExitBootServices", [&] { return bs.ExitBootServices(handle); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // Both checks matter: the status tells the caller, and the fault tells the host that an image
    // went on using boot services. Calls that only compute, such as CalculateCrc32, are refused
    // too, and so is a second exit.
    EXPECT_EQ(test.call(), EFI_UNSUPPORTED);
    EXPECT_EQ(Take(FaultKind::kService), 1u);
  }
  // The group the runtime part signals in SetVirtualAddressMap still
  // reaches its members, and leaves interrupts masked.
  bs.SignalEventGroup(gEfiEventVirtualAddressChangeGuid);
  ASSERT_EQ(runtime_log.calls.size(), 1u);
  // The notify function still runs at the level its event was created with.
  EXPECT_EQ(runtime_log.calls[0].tpl, static_cast<EFI_TPL>(TPL_NOTIFY));
  EXPECT_FALSE(core.machine().interrupts_enabled());
}

}  // namespace
}  // namespace host::dxe::testing
