// The PCI I/O instances of the PCI part: where their accesses go, the
// failures a board sets, their device paths, and when they are installed.

#include <IndustryStandard/Pci.h>
#include <Protocol/PciIo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Host/Board/PciIo/PciIoProvider.h"
#include "Host/Devices/Pci/PciPart.h"
#include "Host/Testing/BoardTest.h"

namespace host::board {
namespace {

using pci::PciLocation;
using pci::PciPart;

// A root port, a switch port behind it, a disk behind that, and a display
// function on the root bus.
constexpr const char* kTopology = R"(
  "segments": [{ "segment": 0, "buses": 8, "functions": [
    { "bus": 0, "device": 1, "function": 0, "vendorId": "0x1F2E", "deviceId": "0x0101",
      "classCode": "0x060400", "header": "bridge", "secondaryBus": 1, "subordinateBus": 2,
      "capabilities": { "pciExpress": { "portType": "rootPort", "maxLinkSpeed": 4, "maxLinkWidth": 8 } },
      "pciIo": true },
    { "bus": 1, "device": 0, "function": 0, "vendorId": "0x1F2E", "deviceId": "0x0201",
      "classCode": "0x060400", "header": "bridge", "secondaryBus": 2, "subordinateBus": 2 },
    { "bus": 2, "device": 0, "function": 0, "vendorId": "0x1F2E", "deviceId": "0x0301",
      "classCode": "0x010601",
      "bars": [{ "bar": 5, "kind": "memory32", "size": "0x2000", "address": "0x50000000", "registers": "0x100" }],
      "pciIo": { "faults": [{ "call": "pciRead", "skip": 1, "count": 2 }] } },
    { "bus": 0, "device": 2, "function": 0, "vendorId": "0x1F2E", "deviceId": "0x0401",
      "classCode": "0x030000",
      "bars": [{ "bar": 0, "kind": "memory64", "prefetchable": true, "size": "0x100000" },
               { "bar": 2, "kind": "memory32", "size": "0x1000", "address": "0x50100000", "registers": "0x40" },
               { "bar": 4, "kind": "io", "size": 16, "registers": 16 }],
      "pciIo": { "faults": [{ "call": "getLocation", "status": "unsupported", "count": 0 }] } }
  ]}])";

// pci_io_at lands directly before the "segments" key, so it has to be empty or a whole JSON member
// with its trailing comma.
std::string Board(const std::string& pci_io_at) {
  return std::string(R"({"pci": {)") + pci_io_at + kTopology + "}}";
}

class PciIoTest : public testing::BoardTest {
 protected:
  explicit PciIoTest(const std::string& pci_io_at = "") : BoardTest({{"pci"}, Board(pci_io_at)}) {}

  // Throws instead of returning null, so a test can use the result unchecked. The lookup is fixed
  // to segment 0, the only one in kTopology.
  PciIoInstance& Instance(PciLocation location) {
    PciIoInstance* instance = part<PciPart>().pci_io()->Find(0, location);
    if (instance == nullptr) throw std::logic_error("no instance at " + location.Text());
    return *instance;
  }
  size_t InstalledCount() {
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    EFI_BOOT_SERVICES* bs = core().system_table()->BootServices;
    if (bs->LocateHandleBuffer(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &count, &handles) != EFI_SUCCESS) {
      // With no instance installed the lookup fails and allocates nothing, so there is no buffer
      // to free; on success the handle buffer is pool memory that the caller owns.
      return 0;
    }
    bs->FreePool(handles);
    return count;
  }
};

TEST_F(PciIoTest, ConfigurationAccessesReachTheFunctionWithItsMasks) {
  EFI_PCI_IO_PROTOCOL* io = Instance({0, 2, 0}).protocol();
  UINT8 header[64] = {};
  // 16 dwords are 64 bytes, exactly the type 0 header that is copied out below.
  ASSERT_EQ(io->Pci.Read(io, EfiPciIoWidthUint32, 0, 16, header), EFI_SUCCESS);
  PCI_TYPE00 type0;
  std::memcpy(&type0, header, sizeof(type0));
  EXPECT_EQ(type0.Hdr.VendorId, 0x1F2E);
  EXPECT_EQ(type0.Hdr.ClassCode[2], PCI_CLASS_DISPLAY);
  // The board gives BAR 0 no address, so its low dword reads as the type bits alone: 0x4 for
  // 64-bit plus 0x8 for prefetchable.
  EXPECT_EQ(type0.Device.Bar[0], PCI_BAR_MEMORY_TYPE_64 | PCI_BAR_PREFETCHABLE);

  // Writing all ones shows which bits the function lets through: bits 11 to 15 (0xF800) have to
  // read back as 0, while the bus master bit sticks.
  UINT16 command = 0xFFFF;
  ASSERT_EQ(io->Pci.Write(io, EfiPciIoWidthUint16, PCI_COMMAND_OFFSET, 1, &command), EFI_SUCCESS);
  UINT16 back = 0;
  io->Pci.Read(io, EfiPciIoWidthUint16, PCI_COMMAND_OFFSET, 1, &back);
  EXPECT_EQ(back & 0xF800, 0) << "reserved command bits stay 0";
  EXPECT_TRUE(back & EFI_PCI_COMMAND_BUS_MASTER);

  UINT32 bar = PCI_BAR_ALL_ONES;
  // The fill width repeats the one source dword at rising offsets, so a count of 2 writes all ones
  // to both halves of the 64-bit BAR from a single variable. The size bits then read as 0: for
  // 0x100000 bytes the low 20 bits are clear, apart from the 0xC of type bits.
  io->Pci.Write(io, EfiPciIoWidthFillUint32, PCI_BAR_OFFSET(0), 2, &bar);
  UINT64 size_probe = 0;
  io->Pci.Read(io, EfiPciIoWidthUint64, PCI_BAR_OFFSET(0), 1, &size_probe);
  EXPECT_EQ(size_probe, 0xFFFFFFFFFFF0000Cull) << "a 1 MiB prefetchable 64-bit BAR";

  UINT32 word = 0;
  // 0xFFE is not dword aligned, which is an invalid parameter. 0xFFC is aligned, but two dwords
  // from there end at 0x1004, past the 4 KiB of configuration space, which is unsupported.
  EXPECT_EQ(io->Pci.Read(io, EfiPciIoWidthUint32, 0xFFE, 1, &word), EFI_INVALID_PARAMETER);
  EXPECT_EQ(io->Pci.Read(io, EfiPciIoWidthUint32, 0xFFC, 2, &header), EFI_UNSUPPORTED);
  EXPECT_EQ(io->Pci.Read(io, EfiPciIoWidthUint32, 0, 1, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(PciIoTest, BarAccessesReachTheModelAtTheBarsAddress) {
  EFI_PCI_IO_PROTOCOL* io = Instance({0, 2, 0}).protocol();
  // Memory decoding has to be on before the Mem accesses below, or they would be unmapped
  // accesses. The two VGA attributes have no command register bit and are only kept, so the Get
  // further down has to return them too.
  ASSERT_EQ(io->Attributes(io, EfiPciIoAttributeOperationEnable,
                           EFI_PCI_IO_ATTRIBUTE_IO | EFI_PCI_IO_ATTRIBUTE_MEMORY | EFI_PCI_IO_ATTRIBUTE_BUS_MASTER |
                               EFI_PCI_IO_ATTRIBUTE_VGA_MEMORY | EFI_PCI_IO_ATTRIBUTE_VGA_IO,
                           nullptr),
            EFI_SUCCESS)
      << "the attributes a display driver enables";
  UINT32 words[2] = {0x11223344, 0x55667788};
  ASSERT_EQ(io->Mem.Write(io, EfiPciIoWidthUint32, 2, 0x8, 2, words), EFI_SUCCESS);
  // The second word went to offset 0x8 + 4, so reading 0xC past the BAR's address on the machine's
  // bus checks both the address and the step between units.
  EXPECT_EQ(machine().bus().Read(0x50100000 + 0xC, 4), 0x55667788u);
  UINT32 read[2] = {};
  ASSERT_EQ(io->Mem.Read(io, EfiPciIoWidthUint32, 2, 0x8, 2, read), EFI_SUCCESS);
  EXPECT_EQ(read[1], 0x55667788u);
  // 0xFFC plus two dwords ends at 0x1004, beyond the 0x1000 bytes of BAR 2, though the first dword
  // alone would fit.
  EXPECT_EQ(io->Mem.Read(io, EfiPciIoWidthUint32, 2, 0xFFC, 2, read), EFI_UNSUPPORTED) << "past the BAR";
  EXPECT_EQ(io->Mem.Read(io, EfiPciIoWidthUint32, 4, 0, 1, read), EFI_UNSUPPORTED) << "an I/O BAR";

  UINT8 byte = 0x5A;
  ASSERT_EQ(io->Io.Write(io, EfiPciIoWidthUint8, 4, 3, 1, &byte), EFI_SUCCESS);
  UINT64 polled = 0;
  // The register already holds the value waited for, so the poll succeeds even with a delay of 0.
  EXPECT_EQ(io->PollIo(io, EfiPciIoWidthUint8, 4, 3, 0xFF, 0x5A, 0, &polled), EFI_SUCCESS);
  uint64_t before = machine().clock().Now();
  // Nothing has written the register at offset 0, so bit 0 does not become 1 and the poll has to
  // use up its whole delay.
  EXPECT_EQ(io->PollMem(io, EfiPciIoWidthUint32, 2, 0, 1, 1, 10000, &polled), EFI_TIMEOUT);
  EXPECT_GE(machine().clock().Now() - before, 1'000'000u) << "10000 x 100 ns on the virtual clock";

  UINT64 attributes = 0;
  io->Attributes(io, EfiPciIoAttributeOperationGet, 0, &attributes);
  // 0x718 is I/O 0x100, memory 0x200 and bus master 0x400 from the command register, plus the kept
  // VGA memory 0x8 and VGA I/O 0x10.
  EXPECT_EQ(attributes & 0x718, 0x718u);
  io->Attributes(io, EfiPciIoAttributeOperationDisable, EFI_PCI_IO_ATTRIBUTE_MEMORY, nullptr);
  // The data and status are ignored here: what counts is the fault recorded at the BAR's address.
  io->Mem.Read(io, EfiPciIoWidthUint32, 2, 0, 1, read);
  EXPECT_EQ(machine().faults().Take(FaultKind::kUnmappedAccess, 0x50100000), 1u) << "decoding is off";

  VOID* resources = nullptr;
  ASSERT_EQ(io->GetBarAttributes(io, 0, nullptr, &resources), EFI_SUCCESS);
  EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR descriptor;
  std::memcpy(&descriptor, resources, sizeof(descriptor));
  EXPECT_EQ(descriptor.Desc, ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR);
  EXPECT_EQ(descriptor.ResType, ACPI_ADDRESS_SPACE_TYPE_MEM);
  UINT64 granularity = descriptor.AddrSpaceGranularity;  // packed: copied out
  UINT64 length = descriptor.AddrLen;
  EXPECT_EQ(granularity, 64u);
  EXPECT_EQ(length, 0x100000u);
  // The end tag follows the descriptor without padding, so it sits at the descriptor's size. It
  // has to be read before the buffer is freed.
  EXPECT_EQ(static_cast<UINT8*>(resources)[sizeof(descriptor)], ACPI_END_TAG_DESCRIPTOR);
  core().system_table()->BootServices->FreePool(resources);
}

TEST_F(PciIoTest, FailuresTheBoardSetsAnswerBeforeTheCallActs) {
  EFI_PCI_IO_PROTOCOL* disk = Instance({2, 0, 0}).protocol();
  UINT32 bar5 = 0;
  std::vector<EFI_STATUS> statuses;
  // 0x24 is the offset of BAR 5 (0x10 + 5 * 4). With skip 1 and count 2, the first read passes,
  // the second and third fail, and the fourth passes again.
  for (int i = 0; i < 4; ++i) statuses.push_back(disk->Pci.Read(disk, EfiPciIoWidthUint32, 0x24, 1, &bar5));
  EXPECT_EQ(statuses, (std::vector<EFI_STATUS>{EFI_SUCCESS, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, EFI_SUCCESS}));
  EXPECT_EQ(bar5, 0x50000000u);

  EFI_PCI_IO_PROTOCOL* display = Instance({0, 2, 0}).protocol();
  UINTN segment, bus, device, function;
  // A count of 0 makes this failure permanent. It belongs to the display's instance, so the same
  // call on the disk still succeeds.
  EXPECT_EQ(display->GetLocation(display, &segment, &bus, &device, &function), EFI_UNSUPPORTED);
  ASSERT_EQ(disk->GetLocation(disk, &segment, &bus, &device, &function), EFI_SUCCESS);
  EXPECT_EQ(bus, 2u);
  EXPECT_EQ(device, 0u);

  EXPECT_EQ(disk->CopyMem(disk, EfiPciIoWidthUint8, 5, 0, 5, 8, 1), EFI_UNSUPPORTED);
  // Exactly one fault is expected: CopyMem records one, while the GetLocation failure set by the
  // board returns the same status without recording any.
  EXPECT_EQ(machine().faults().Take(FaultKind::kUnsupported), 1u);
}

TEST_F(PciIoTest, TheDevicePathNamesEveryHopFromTheRootBridge) {
  PciIoInstance& disk = Instance({2, 0, 0});
  // Each PCI node ends with the function and then the device, so 0x00, 0x01 is device 1, function
  // 0. The middle hop is the switch port, which has a node here although it gets no instance of
  // its own.
  const std::vector<uint8_t> expected = {
      0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x08, 0x0A, 0x00, 0x00, 0x00, 0x00,  // PciRoot(0)
      0x01, 0x01, 0x06, 0x00, 0x00, 0x01,                                      // Pci(0x1,0x0)
      0x01, 0x01, 0x06, 0x00, 0x00, 0x00,                                      // Pci(0x0,0x0)
      0x01, 0x01, 0x06, 0x00, 0x00, 0x00,                                      // Pci(0x0,0x0)
      0x7F, 0xFF, 0x04, 0x00};
  auto* bytes = reinterpret_cast<const uint8_t*>(disk.device_path());
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + disk.device_path_size()), expected);

  // LocateDevicePath moves the pointer it is given past the part it matched, so it works on a
  // local copy.
  EFI_DEVICE_PATH_PROTOCOL* path = disk.device_path();
  EFI_HANDLE found = nullptr;
  ASSERT_EQ(core().system_table()->BootServices->LocateDevicePath(&gEfiPciIoProtocolGuid, &path, &found),
            EFI_SUCCESS);
  EXPECT_EQ(found, disk.handle());
  EXPECT_EQ(InstalledCount(), 3u) << "the switch port was not enumerated";
}

// A board that installs the instances when a protocol appears.
constexpr EFI_GUID kRootPortsUp = {0x7B8E4C1D, 0x2A3F, 0x4E5D, {0x9C, 0x1B, 0x6A, 0x7D, 0x8E, 0x9F, 0x0A, 0x1B}};

class PciIoAtProtocolTest : public PciIoTest {
 protected:
  // This text has to name the same GUID as kRootPortsUp, or the installation in the test would
  // start nothing.
  PciIoAtProtocolTest() : PciIoTest(R"("pciIoAt": "7B8E4C1D-2A3F-4E5D-9C1B-6A7D8E9F0A1B",)") {}
};

TEST_F(PciIoAtProtocolTest, InstancesAppearWhenTheNamedProtocolIsInstalled) {
  EXPECT_FALSE(part<PciPart>().pci_io()->installed());
  EXPECT_EQ(InstalledCount(), 0u);
  EFI_HANDLE handle = nullptr;
  // Only its address is used, as the interface. The protocol stays installed when the test body
  // returns, so the object has to outlive that frame.
  static int marker;
  ASSERT_EQ(core().system_table()->BootServices->InstallProtocolInterface(
                &handle, const_cast<EFI_GUID*>(&kRootPortsUp), EFI_NATIVE_INTERFACE, &marker),
            EFI_SUCCESS);
  // The notify runs within InstallProtocolInterface, as the test is below TPL_CALLBACK, so the
  // instances can be counted at once.
  EXPECT_EQ(InstalledCount(), 3u);
}

TEST_F(PciIoTest, InstancesAreThereBeforeTheFirstDriverAndGoWithTheCore) {
  EXPECT_TRUE(part<PciPart>().pci_io()->installed());
  EXPECT_EQ(InstalledCount(), 3u);
  Reboot(ResetKind::kCold);
  // InstalledCount asks core() afresh, so this counts in the new boot's core; 3 rather than 6
  // shows that nothing was carried over.
  EXPECT_EQ(InstalledCount(), 3u) << "each boot's core gets its own";
}

}  // namespace
}  // namespace host::board
