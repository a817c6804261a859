// Device path protocol: the location of a device as a list of nodes, from
// the root of the system to the device, ended by an end node.
//
// Nodes are packed and follow each other without padding, so they may sit
// at any address; a node is Length bytes long (little-endian, header
// included) and variable-length data follows the fixed part of the
// structures below where noted.

#pragma once

#include <Uefi/UefiBaseType.h>

#define EFI_DEVICE_PATH_PROTOCOL_GUID \
  { 0x09576E91, 0x6D3F, 0x11D2, { 0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B } }

inline EFI_GUID gEfiDevicePathProtocolGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;

#pragma pack(1)

typedef struct _EFI_DEVICE_PATH_PROTOCOL EFI_DEVICE_PATH_PROTOCOL;

struct _EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];
};

typedef EFI_DEVICE_PATH_PROTOCOL EFI_DEVICE_PATH;

//
// Hardware device paths
//
#define HARDWARE_DEVICE_PATH 0x01

#define HW_PCI_DP 0x01
#define HW_PCCARD_DP 0x02
#define HW_MEMMAP_DP 0x03
#define HW_VENDOR_DP 0x04
#define HW_CONTROLLER_DP 0x05
#define HW_BMC_DP 0x06

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Function;
  UINT8 Device;
} PCI_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 MemoryType;  // an EFI_MEMORY_TYPE
  EFI_PHYSICAL_ADDRESS StartingAddress;
  EFI_PHYSICAL_ADDRESS EndingAddress;  // inclusive
} MEMMAP_DEVICE_PATH;

// Vendor node of any type (hardware, messaging, media); vendor data may
// follow the GUID.
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
} VENDOR_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ControllerNumber;
} CONTROLLER_DEVICE_PATH;

//
// ACPI device paths
//
#define ACPI_DEVICE_PATH 0x02

#define ACPI_DP 0x01
#define ACPI_EXTENDED_DP 0x02
#define ACPI_ADR_DP 0x03
#define ACPI_NVDIMM_DP 0x04

// HID and CID hold a compressed EISA identifier (EISA_PNP_ID) or a
// vendor-defined number.
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
} ACPI_HID_DEVICE_PATH;

// Three NUL-terminated ASCII strings follow, in this order: HIDSTR,
// UIDSTR and CIDSTR (each at least the NUL).
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
  UINT32 CID;
} ACPI_EXTENDED_HID_DEVICE_PATH;

#define PNP_EISA_ID_CONST 0x41D0
#define EISA_ID(Name, Num) ((UINT32)((Name) | (Num) << 16))
#define EISA_PNP_ID(PNPId) (EISA_ID(PNP_EISA_ID_CONST, (PNPId)))
#define EFI_PNP_ID(PNPId) (EISA_ID(PNP_EISA_ID_CONST, (PNPId)))
#define PNP_EISA_ID_MASK 0xFFFF
#define EISA_ID_TO_NUM(Id) ((Id) >> 16)

//
// Messaging device paths
//
#define MESSAGING_DEVICE_PATH 0x03

#define MSG_ATAPI_DP 0x01
#define MSG_SCSI_DP 0x02
#define MSG_FIBRECHANNEL_DP 0x03
#define MSG_1394_DP 0x04
#define MSG_USB_DP 0x05
#define MSG_I2O_DP 0x06
#define MSG_INFINIBAND_DP 0x09
#define MSG_VENDOR_DP 0x0A
#define MSG_MAC_ADDR_DP 0x0B
#define MSG_IPv4_DP 0x0C
#define MSG_IPv6_DP 0x0D
#define MSG_UART_DP 0x0E
#define MSG_USB_CLASS_DP 0x0F
#define MSG_USB_WWID_DP 0x10
#define MSG_DEVICE_LOGICAL_UNIT_DP 0x11
#define MSG_SATA_DP 0x12
#define MSG_ISCSI_DP 0x13
#define MSG_VLAN_DP 0x14
#define MSG_FIBRECHANNELEX_DP 0x15
#define MSG_SASEX_DP 0x16
#define MSG_NVME_NAMESPACE_DP 0x17
#define MSG_URI_DP 0x18
#define MSG_UFS_DP 0x19
#define MSG_SD_DP 0x1A
#define MSG_BLUETOOTH_DP 0x1B
#define MSG_WIFI_DP 0x1C
#define MSG_EMMC_DP 0x1D
#define MSG_BLUETOOTH_LE_DP 0x1E
#define MSG_DNS_DP 0x1F
#define MSG_NVDIMM_NAMESPACE_DP 0x20
#define MSG_REST_SERVICE_DP 0x21
#define MSG_NVME_OF_NAMESPACE_DP 0x22

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 PrimarySecondary;  // 0 primary, 1 secondary
  UINT8 SlaveMaster;       // 0 master, 1 slave
  UINT16 Lun;
} ATAPI_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 Pun;  // target id
  UINT16 Lun;
} SCSI_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ParentPortNumber;
  UINT8 InterfaceNumber;
} USB_DEVICE_PATH;

// 0xFFFF in VendorId or ProductId and 0xFF in the class fields match any.
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VendorId;
  UINT16 ProductId;
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
} USB_CLASS_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_MAC_ADDRESS MacAddress;  // padded with 0 to 32 bytes
  UINT8 IfType;                // ARP hardware type: 1 for Ethernet
} MAC_ADDR_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_IPv4_ADDRESS LocalIpAddress;
  EFI_IPv4_ADDRESS RemoteIpAddress;
  UINT16 LocalPort;
  UINT16 RemotePort;
  UINT16 Protocol;  // IP protocol number: 6 TCP, 17 UDP
  BOOLEAN StaticIpAddress;
  EFI_IPv4_ADDRESS GatewayIpAddress;
  EFI_IPv4_ADDRESS SubnetMask;
} IPv4_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_IPv6_ADDRESS LocalIpAddress;
  EFI_IPv6_ADDRESS RemoteIpAddress;
  UINT16 LocalPort;
  UINT16 RemotePort;
  UINT16 Protocol;
  UINT8 IpAddressOrigin;  // 0 manual, 1 stateless auto-configuration, 2 stateful
  UINT8 PrefixLength;
  EFI_IPv6_ADDRESS GatewayIpAddress;
} IPv6_DEVICE_PATH;

// The URI, not NUL-terminated, fills the rest of the node
// (Length - sizeof (URI_DEVICE_PATH) bytes, possibly none).
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
} URI_DEVICE_PATH;

#define SATA_HBA_DIRECT_CONNECT_FLAG 0x8000

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 HBAPortNumber;
  // SATA_HBA_DIRECT_CONNECT_FLAG when the device is attached to the HBA port
  // directly
  UINT16 PortMultiplierPortNumber;
  UINT16 Lun;
} SATA_DEVICE_PATH;

// Serial attached SCSI: a vendor-defined messaging node (MSG_VENDOR_DP)
// whose GUID is EFI_SAS_DEVICE_PATH_GUID.
#define EFI_SAS_DEVICE_PATH_GUID \
  { 0xD487DDB4, 0x008B, 0x11D9, { 0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D } }
#define DEVICE_PATH_MESSAGING_SAS EFI_SAS_DEVICE_PATH_GUID

inline EFI_GUID gEfiSasDevicePathGuid = EFI_SAS_DEVICE_PATH_GUID;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
  UINT32 Reserved;
  UINT64 SasAddress;
  UINT64 Lun;
  UINT16 DeviceTopology;
  UINT16 RelativeTargetPort;
} SAS_DEVICE_PATH;

// SAS address and LUN are byte strings, most significant byte first.
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SasAddress[8];
  UINT8 Lun[8];
  UINT16 DeviceTopology;
  UINT16 RelativeTargetPort;
} SASEX_DEVICE_PATH;

//
// Media device paths
//
#define MEDIA_DEVICE_PATH 0x04

#define MEDIA_HARDDRIVE_DP 0x01
#define MEDIA_CDROM_DP 0x02
#define MEDIA_VENDOR_DP 0x03
#define MEDIA_FILEPATH_DP 0x04
#define MEDIA_PROTOCOL_DP 0x05
#define MEDIA_PIWG_FW_FILE_DP 0x06
#define MEDIA_PIWG_FW_VOL_DP 0x07
#define MEDIA_RELATIVE_OFFSET_RANGE_DP 0x08
#define MEDIA_RAM_DISK_DP 0x09

// A partition of a disk. PartitionStart and PartitionSize are in logical
// blocks.
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 PartitionNumber;  // 1-based; 0 is the whole device
  UINT64 PartitionStart;
  UINT64 PartitionSize;
  UINT8 Signature[16];  // MBR disk signature in the first 4 bytes, or the GPT partition GUID
  UINT8 MBRType;
  UINT8 SignatureType;
} HARDDRIVE_DEVICE_PATH;

#define MBR_TYPE_PCAT 0x01
#define MBR_TYPE_EFI_PARTITION_TABLE_HEADER 0x02

#define NO_DISK_SIGNATURE 0x00
#define SIGNATURE_TYPE_MBR 0x01
#define SIGNATURE_TYPE_GUID 0x02

// An El Torito boot image of a CD-ROM; the start and size are in 2048-byte
// blocks of the medium.
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 BootEntry;
  UINT64 PartitionStart;
  UINT64 PartitionSize;
} CDROM_DEVICE_PATH;

// The path name is a NUL-terminated UCS-2 string that fills the rest of the
// node.
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  CHAR16 PathName[1];
} FILEPATH_DEVICE_PATH;

#define SIZE_OF_FILEPATH_DEVICE_PATH OFFSET_OF(FILEPATH_DEVICE_PATH, PathName)

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Protocol;
} MEDIA_PROTOCOL_DEVICE_PATH;

// A file of a firmware volume, by its file name GUID.
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvFileName;
} MEDIA_FW_VOL_FILEPATH_DEVICE_PATH;

// A firmware volume, by its name GUID.
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvName;
} MEDIA_FW_VOL_DEVICE_PATH;

// A byte range of the device, both offsets inclusive.
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT64 StartingOffset;
  UINT64 EndingOffset;
} MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH;

//
// Legacy BIOS boot (BBS) device paths
//
#define BBS_DEVICE_PATH 0x05

#define BBS_BBS_DP 0x01

// A NUL-terminated ASCII description follows in String.
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 DeviceType;
  UINT16 StatusFlag;
  CHAR8 String[1];
} BBS_BBS_DEVICE_PATH;

#define BBS_TYPE_FLOPPY 0x01
#define BBS_TYPE_HARDDRIVE 0x02
#define BBS_TYPE_CDROM 0x03
#define BBS_TYPE_PCMCIA 0x04
#define BBS_TYPE_USB 0x05
#define BBS_TYPE_EMBEDDED_NETWORK 0x06
#define BBS_TYPE_BEV 0x80
#define BBS_TYPE_UNKNOWN 0xFF

//
// End of a device path instance, or of the whole device path
//
#define END_DEVICE_PATH_TYPE 0x7F
#define END_ENTIRE_DEVICE_PATH_SUBTYPE 0xFF
#define END_INSTANCE_DEVICE_PATH_SUBTYPE 0x01
#define END_DEVICE_PATH_LENGTH (sizeof(EFI_DEVICE_PATH_PROTOCOL))

#pragma pack()

static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);
static_assert(sizeof(PCI_DEVICE_PATH) == 6);
static_assert(sizeof(MEMMAP_DEVICE_PATH) == 24);
static_assert(sizeof(VENDOR_DEVICE_PATH) == 20);
static_assert(sizeof(CONTROLLER_DEVICE_PATH) == 8);
static_assert(sizeof(ACPI_HID_DEVICE_PATH) == 12);
static_assert(sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) == 16);
static_assert(sizeof(ATAPI_DEVICE_PATH) == 8);
static_assert(sizeof(SCSI_DEVICE_PATH) == 8);
static_assert(sizeof(USB_DEVICE_PATH) == 6);
static_assert(sizeof(USB_CLASS_DEVICE_PATH) == 11);
static_assert(sizeof(MAC_ADDR_DEVICE_PATH) == 37);
static_assert(sizeof(IPv4_DEVICE_PATH) == 27);
static_assert(sizeof(IPv6_DEVICE_PATH) == 60);
static_assert(sizeof(URI_DEVICE_PATH) == 4);
static_assert(sizeof(SATA_DEVICE_PATH) == 10);
static_assert(sizeof(SAS_DEVICE_PATH) == 44);
static_assert(sizeof(SASEX_DEVICE_PATH) == 24);
static_assert(sizeof(HARDDRIVE_DEVICE_PATH) == 42);
static_assert(sizeof(CDROM_DEVICE_PATH) == 24);
static_assert(SIZE_OF_FILEPATH_DEVICE_PATH == 4);
static_assert(sizeof(MEDIA_PROTOCOL_DEVICE_PATH) == 20);
static_assert(sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) == 20);
static_assert(sizeof(MEDIA_FW_VOL_DEVICE_PATH) == 20);
static_assert(sizeof(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH) == 24);
static_assert(OFFSET_OF(BBS_BBS_DEVICE_PATH, String) == 8);
