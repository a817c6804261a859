// PCI I/O protocol: one PCI function as the platform's PCI bus driver
// hands it to device drivers. The function's memory and I/O BARs are
// reached by BAR index and offset, its configuration space by offset; the
// protocol also polls, copies between BARs, maps host memory for the
// function's DMA, reports where the function sits, and turns its decoding
// and bus mastering on and off (Attributes).
//
// A BAR index of EFI_PCI_IO_PASS_THROUGH_BAR makes Offset an absolute
// address. Widths step the address by the unit (Uint*), keep it (Fifo*,
// one register read Count times) or fill from one buffer value (Fill*).

#pragma once

#include <IndustryStandard/AcpiResources.h>
#include <Uefi.h>

#define EFI_PCI_IO_PROTOCOL_GUID \
  { 0x4CF5B200, 0x68B8, 0x4CA5, { 0x9E, 0xEC, 0xB2, 0x3E, 0x3F, 0x50, 0x02, 0x9A } }

inline EFI_GUID gEfiPciIoProtocolGuid = EFI_PCI_IO_PROTOCOL_GUID;

typedef struct _EFI_PCI_IO_PROTOCOL EFI_PCI_IO_PROTOCOL;

typedef enum : UINT32 {
  EfiPciIoWidthUint8 = 0,
  EfiPciIoWidthUint16,
  EfiPciIoWidthUint32,
  EfiPciIoWidthUint64,
  EfiPciIoWidthFifoUint8,
  EfiPciIoWidthFifoUint16,
  EfiPciIoWidthFifoUint32,
  EfiPciIoWidthFifoUint64,
  EfiPciIoWidthFillUint8,
  EfiPciIoWidthFillUint16,
  EfiPciIoWidthFillUint32,
  EfiPciIoWidthFillUint64,
  EfiPciIoWidthMaximum
} EFI_PCI_IO_PROTOCOL_WIDTH;

#define EFI_PCI_IO_PASS_THROUGH_BAR 0xFF

// Reads the register at Offset of BAR BarIndex until (value & Mask) ==
// Value, or Delay (in 100 ns units) has passed: EFI_TIMEOUT then, with the
// last value read in Result. A Delay of 0 reads once.
typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_POLL_IO_MEM)(
    IN EFI_PCI_IO_PROTOCOL *This, IN EFI_PCI_IO_PROTOCOL_WIDTH Width, IN UINT8 BarIndex,
    IN UINT64 Offset, IN UINT64 Mask, IN UINT64 Value, IN UINT64 Delay, OUT UINT64 *Result);

// Count units of Width at Offset of BAR BarIndex.
typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_IO_MEM)(IN EFI_PCI_IO_PROTOCOL *This,
                                                       IN EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                                       IN UINT8 BarIndex, IN UINT64 Offset,
                                                       IN UINTN Count, IN OUT VOID *Buffer);

typedef struct {
  EFI_PCI_IO_PROTOCOL_IO_MEM Read;
  EFI_PCI_IO_PROTOCOL_IO_MEM Write;
} EFI_PCI_IO_PROTOCOL_ACCESS;

// Count units of Width at Offset of the function's configuration space.
typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_CONFIG)(IN EFI_PCI_IO_PROTOCOL *This,
                                                       IN EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                                       IN UINT32 Offset, IN UINTN Count,
                                                       IN OUT VOID *Buffer);

typedef struct {
  EFI_PCI_IO_PROTOCOL_CONFIG Read;
  EFI_PCI_IO_PROTOCOL_CONFIG Write;
} EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS;

typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_COPY_MEM)(
    IN EFI_PCI_IO_PROTOCOL *This, IN EFI_PCI_IO_PROTOCOL_WIDTH Width, IN UINT8 DestBarIndex,
    IN UINT64 DestOffset, IN UINT8 SrcBarIndex, IN UINT64 SrcOffset, IN UINTN Count);

// What the function does with memory mapped for it.
typedef enum : UINT32 {
  EfiPciIoOperationBusMasterRead,          // the function reads system memory
  EfiPciIoOperationBusMasterWrite,         // the function writes system memory
  EfiPciIoOperationBusMasterCommonBuffer,  // both, on memory from AllocateBuffer
  EfiPciIoOperationMaximum
} EFI_PCI_IO_PROTOCOL_OPERATION;

typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_MAP)(IN EFI_PCI_IO_PROTOCOL *This,
                                                    IN EFI_PCI_IO_PROTOCOL_OPERATION Operation,
                                                    IN VOID *HostAddress,
                                                    IN OUT UINTN *NumberOfBytes,
                                                    OUT EFI_PHYSICAL_ADDRESS *DeviceAddress,
                                                    OUT VOID **Mapping);

typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_UNMAP)(IN EFI_PCI_IO_PROTOCOL *This,
                                                      IN VOID *Mapping);

typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_ALLOCATE_BUFFER)(
    IN EFI_PCI_IO_PROTOCOL *This, IN EFI_ALLOCATE_TYPE Type, IN EFI_MEMORY_TYPE MemoryType,
    IN UINTN Pages, OUT VOID **HostAddress, IN UINT64 Attributes);

typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_FREE_BUFFER)(IN EFI_PCI_IO_PROTOCOL *This,
                                                            IN UINTN Pages,
                                                            IN VOID *HostAddress);

typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_FLUSH)(IN EFI_PCI_IO_PROTOCOL *This);

typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_GET_LOCATION)(IN EFI_PCI_IO_PROTOCOL *This,
                                                             OUT UINTN *SegmentNumber,
                                                             OUT UINTN *BusNumber,
                                                             OUT UINTN *DeviceNumber,
                                                             OUT UINTN *FunctionNumber);

// Attributes of a function, and of memory AllocateBuffer hands out (the
// memory ones).
#define EFI_PCI_IO_ATTRIBUTE_ISA_MOTHERBOARD_IO 0x0001
#define EFI_PCI_IO_ATTRIBUTE_ISA_IO 0x0002
#define EFI_PCI_IO_ATTRIBUTE_VGA_PALETTE_IO 0x0004
#define EFI_PCI_IO_ATTRIBUTE_VGA_MEMORY 0x0008
#define EFI_PCI_IO_ATTRIBUTE_VGA_IO 0x0010
#define EFI_PCI_IO_ATTRIBUTE_IDE_PRIMARY_IO 0x0020
#define EFI_PCI_IO_ATTRIBUTE_IDE_SECONDARY_IO 0x0040
#define EFI_PCI_IO_ATTRIBUTE_MEMORY_WRITE_COMBINE 0x0080
#define EFI_PCI_IO_ATTRIBUTE_IO 0x0100
#define EFI_PCI_IO_ATTRIBUTE_MEMORY 0x0200
#define EFI_PCI_IO_ATTRIBUTE_BUS_MASTER 0x0400
#define EFI_PCI_IO_ATTRIBUTE_MEMORY_CACHED 0x0800
#define EFI_PCI_IO_ATTRIBUTE_MEMORY_DISABLE 0x1000
#define EFI_PCI_IO_ATTRIBUTE_EMBEDDED_DEVICE 0x2000
#define EFI_PCI_IO_ATTRIBUTE_EMBEDDED_ROM 0x4000
#define EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE 0x8000
#define EFI_PCI_IO_ATTRIBUTE_ISA_IO_16 0x10000
#define EFI_PCI_IO_ATTRIBUTE_VGA_PALETTE_IO_16 0x20000
#define EFI_PCI_IO_ATTRIBUTE_VGA_IO_16 0x40000

typedef enum : UINT32 {
  EfiPciIoAttributeOperationGet,        // the attributes in force, in *Result
  EfiPciIoAttributeOperationSet,        // exactly these
  EfiPciIoAttributeOperationEnable,     // these as well
  EfiPciIoAttributeOperationDisable,    // not these
  EfiPciIoAttributeOperationSupported,  // what the function can have, in *Result
  EfiPciIoAttributeOperationMaximum
} EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION;

typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_ATTRIBUTES)(
    IN EFI_PCI_IO_PROTOCOL *This, IN EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation,
    IN UINT64 Attributes, OUT UINT64 *Result OPTIONAL);

// *Resources: a pool buffer the caller frees, of ACPI address space
// descriptors (one per BAR) ended by an end tag.
typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_GET_BAR_ATTRIBUTES)(IN EFI_PCI_IO_PROTOCOL *This,
                                                                   IN UINT8 BarIndex,
                                                                   OUT UINT64 *Supports OPTIONAL,
                                                                   OUT VOID **Resources OPTIONAL);

typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_SET_BAR_ATTRIBUTES)(IN EFI_PCI_IO_PROTOCOL *This,
                                                                   IN UINT64 Attributes,
                                                                   IN UINT8 BarIndex,
                                                                   IN OUT UINT64 *Offset,
                                                                   IN OUT UINT64 *Length);

struct _EFI_PCI_IO_PROTOCOL {
  EFI_PCI_IO_PROTOCOL_POLL_IO_MEM PollMem;
  EFI_PCI_IO_PROTOCOL_POLL_IO_MEM PollIo;
  EFI_PCI_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_IO_PROTOCOL_ACCESS Io;
  EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS Pci;
  EFI_PCI_IO_PROTOCOL_COPY_MEM CopyMem;
  EFI_PCI_IO_PROTOCOL_MAP Map;
  EFI_PCI_IO_PROTOCOL_UNMAP Unmap;
  EFI_PCI_IO_PROTOCOL_ALLOCATE_BUFFER AllocateBuffer;
  EFI_PCI_IO_PROTOCOL_FREE_BUFFER FreeBuffer;
  EFI_PCI_IO_PROTOCOL_FLUSH Flush;
  EFI_PCI_IO_PROTOCOL_GET_LOCATION GetLocation;
  EFI_PCI_IO_PROTOCOL_ATTRIBUTES Attributes;
  EFI_PCI_IO_PROTOCOL_GET_BAR_ATTRIBUTES GetBarAttributes;
  EFI_PCI_IO_PROTOCOL_SET_BAR_ATTRIBUTES SetBarAttributes;
  UINT64 RomSize;  // bytes of the function's option ROM image, 0 when none
  VOID *RomImage;
};

static_assert(sizeof(EFI_PCI_IO_PROTOCOL) == 19 * sizeof(VOID *) + sizeof(UINT64));
