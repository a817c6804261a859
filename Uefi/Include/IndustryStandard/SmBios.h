// SMBIOS structures: the structure header, the 64-bit (SMBIOS 3) entry
// point, and the record types this platform publishes (0, 1, 2, 3, 9, 11,
// 39, 127 and the OEM range), with the values of their enumerated fields.
//
// A structure is its formatted area (Hdr.Length bytes, the layouts below)
// followed by its string set: NUL-terminated strings, numbered from 1,
// ended by one more NUL. A structure without strings ends in two NULs.
// A string field (SMBIOS_TABLE_STRING) holds the number of its string, or
// 0 for none.
//
// All structures are packed.

#pragma once

#include <Base.h>

typedef UINT8 SMBIOS_TYPE;
typedef UINT16 SMBIOS_HANDLE;
typedef UINT8 SMBIOS_TABLE_STRING;

//
// Structure types
//
#define EFI_SMBIOS_TYPE_BIOS_INFORMATION 0
#define EFI_SMBIOS_TYPE_SYSTEM_INFORMATION 1
#define EFI_SMBIOS_TYPE_BASEBOARD_INFORMATION 2
#define EFI_SMBIOS_TYPE_SYSTEM_ENCLOSURE 3
#define EFI_SMBIOS_TYPE_PROCESSOR_INFORMATION 4
#define EFI_SMBIOS_TYPE_CACHE_INFORMATION 7
#define EFI_SMBIOS_TYPE_PORT_CONNECTOR_INFORMATION 8
#define EFI_SMBIOS_TYPE_SYSTEM_SLOTS 9
#define EFI_SMBIOS_TYPE_OEM_STRINGS 11
#define EFI_SMBIOS_TYPE_SYSTEM_CONFIGURATION_OPTIONS 12
#define EFI_SMBIOS_TYPE_BIOS_LANGUAGE_INFORMATION 13
#define EFI_SMBIOS_TYPE_SYSTEM_EVENT_LOG 15
#define EFI_SMBIOS_TYPE_PHYSICAL_MEMORY_ARRAY 16
#define EFI_SMBIOS_TYPE_MEMORY_DEVICE 17
#define EFI_SMBIOS_TYPE_MEMORY_ARRAY_MAPPED_ADDRESS 19
#define EFI_SMBIOS_TYPE_SYSTEM_BOOT_INFORMATION 32
#define EFI_SMBIOS_TYPE_IPMI_DEVICE_INFORMATION 38
#define EFI_SMBIOS_TYPE_SYSTEM_POWER_SUPPLY 39
#define EFI_SMBIOS_TYPE_ONBOARD_DEVICES_EXTENDED_INFORMATION 41
#define EFI_SMBIOS_TYPE_INACTIVE 126
#define EFI_SMBIOS_TYPE_END_OF_TABLE 127
#define EFI_SMBIOS_TYPE_OEM_BEGIN 128
#define EFI_SMBIOS_TYPE_OEM_END 255

// Handles 0xFF00 and above are reserved.
#define SMBIOS_HANDLE_RESERVED_BEGIN 0xFF00

#pragma pack(push, 1)

// The header of every structure. Length is that of the formatted area,
// header included, strings excluded.
typedef struct {
  SMBIOS_TYPE Type;
  UINT8 Length;
  SMBIOS_HANDLE Handle;
} SMBIOS_STRUCTURE;
static_assert(sizeof(SMBIOS_STRUCTURE) == 4);

//
// The SMBIOS 3 entry point. Its checksum makes the byte sum of the
// EntryPointLength bytes zero; TableMaximumSize bounds the structure table
// at TableAddress.
//
typedef struct {
  UINT8 AnchorString[5];  // "_SM3_"
  UINT8 EntryPointStructureChecksum;
  UINT8 EntryPointLength;
  UINT8 MajorVersion;
  UINT8 MinorVersion;
  UINT8 DocRev;
  UINT8 EntryPointRevision;
  UINT8 Reserved;
  UINT32 TableMaximumSize;
  UINT64 TableAddress;
} SMBIOS_TABLE_3_0_ENTRY_POINT;
static_assert(sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT) == 0x18);
static_assert(OFFSET_OF(SMBIOS_TABLE_3_0_ENTRY_POINT, TableMaximumSize) == 0x0C);
static_assert(OFFSET_OF(SMBIOS_TABLE_3_0_ENTRY_POINT, TableAddress) == 0x10);

#define SMBIOS_3_0_ENTRY_POINT_REVISION 0x01

//
// Type 0: BIOS information
//
typedef struct {
  SMBIOS_STRUCTURE Hdr;
  SMBIOS_TABLE_STRING Vendor;
  SMBIOS_TABLE_STRING BiosVersion;
  UINT16 BiosSegment;
  SMBIOS_TABLE_STRING BiosReleaseDate;  // mm/dd/yyyy
  UINT8 BiosSize;                       // (n + 1) * 64 KiB; 0xFF: see ExtendedBiosSize
  UINT64 BiosCharacteristics;
  UINT8 BIOSCharacteristicsExtensionBytes[2];
  UINT8 SystemBiosMajorRelease;
  UINT8 SystemBiosMinorRelease;
  UINT8 EmbeddedControllerFirmwareMajorRelease;  // 0xFF: none
  UINT8 EmbeddedControllerFirmwareMinorRelease;
  UINT16 ExtendedBiosSize;
} SMBIOS_TABLE_TYPE0;
static_assert(sizeof(SMBIOS_TABLE_TYPE0) == 0x1A);
static_assert(OFFSET_OF(SMBIOS_TABLE_TYPE0, BiosCharacteristics) == 0x0A);
static_assert(OFFSET_OF(SMBIOS_TABLE_TYPE0, ExtendedBiosSize) == 0x18);

// BiosCharacteristics
#define MISC_BIOS_CHARACTERISTICS_NOT_SUPPORTED BIT3
#define MISC_BIOS_CHARACTERISTICS_ISA BIT4
#define MISC_BIOS_CHARACTERISTICS_MCA BIT5
#define MISC_BIOS_CHARACTERISTICS_EISA BIT6
#define MISC_BIOS_CHARACTERISTICS_PCI BIT7
#define MISC_BIOS_CHARACTERISTICS_PCMCIA BIT8
#define MISC_BIOS_CHARACTERISTICS_PLUG_AND_PLAY BIT9
#define MISC_BIOS_CHARACTERISTICS_APM BIT10
#define MISC_BIOS_CHARACTERISTICS_UPGRADEABLE BIT11
#define MISC_BIOS_CHARACTERISTICS_SHADOWING BIT12
#define MISC_BIOS_CHARACTERISTICS_VL_VESA BIT13
#define MISC_BIOS_CHARACTERISTICS_ESCD BIT14
#define MISC_BIOS_CHARACTERISTICS_BOOT_FROM_CD BIT15
#define MISC_BIOS_CHARACTERISTICS_SELECTABLE_BOOT BIT16
#define MISC_BIOS_CHARACTERISTICS_ROM_SOCKETED BIT17
#define MISC_BIOS_CHARACTERISTICS_BOOT_FROM_PC_CARD BIT18
#define MISC_BIOS_CHARACTERISTICS_EDD BIT19
#define MISC_BIOS_CHARACTERISTICS_PRINT_SCREEN BIT26
#define MISC_BIOS_CHARACTERISTICS_KEYBOARD_8042 BIT27
#define MISC_BIOS_CHARACTERISTICS_SERIAL BIT28
#define MISC_BIOS_CHARACTERISTICS_PRINTER BIT29
#define MISC_BIOS_CHARACTERISTICS_CGA_MONO_VIDEO BIT30

// BIOSCharacteristicsExtensionBytes[0]
#define MISC_BIOS_CHARACTERISTICS_EXT1_ACPI BIT0
#define MISC_BIOS_CHARACTERISTICS_EXT1_USB_LEGACY BIT1
#define MISC_BIOS_CHARACTERISTICS_EXT1_AGP BIT2
#define MISC_BIOS_CHARACTERISTICS_EXT1_I2O_BOOT BIT3
#define MISC_BIOS_CHARACTERISTICS_EXT1_LS120_BOOT BIT4
#define MISC_BIOS_CHARACTERISTICS_EXT1_ATAPI_ZIP_BOOT BIT5
#define MISC_BIOS_CHARACTERISTICS_EXT1_1394_BOOT BIT6
#define MISC_BIOS_CHARACTERISTICS_EXT1_SMART_BATTERY BIT7

// BIOSCharacteristicsExtensionBytes[1]
#define MISC_BIOS_CHARACTERISTICS_EXT2_BIOS_BOOT BIT0  // legacy boot device selection
#define MISC_BIOS_CHARACTERISTICS_EXT2_FUNCTION_KEY_NETWORK_BOOT BIT1
#define MISC_BIOS_CHARACTERISTICS_EXT2_TARGETED_CONTENT_DISTRIBUTION BIT2
#define MISC_BIOS_CHARACTERISTICS_EXT2_UEFI BIT3  // UEFI is supported
#define MISC_BIOS_CHARACTERISTICS_EXT2_VIRTUAL_MACHINE BIT4

// ExtendedBiosSize: the size in bits 13:0, its unit in bits 15:14.
#define EXTENDED_BIOS_SIZE_UNIT_MB 0x0000
#define EXTENDED_BIOS_SIZE_UNIT_GB 0x4000

//
// Type 1: system information
//
typedef struct {
  SMBIOS_STRUCTURE Hdr;
  SMBIOS_TABLE_STRING Manufacturer;
  SMBIOS_TABLE_STRING ProductName;
  SMBIOS_TABLE_STRING Version;
  SMBIOS_TABLE_STRING SerialNumber;
  GUID Uuid;  // the first three fields little-endian, as an EFI_GUID
  UINT8 WakeUpType;
  SMBIOS_TABLE_STRING SKUNumber;
  SMBIOS_TABLE_STRING Family;
} SMBIOS_TABLE_TYPE1;
static_assert(sizeof(SMBIOS_TABLE_TYPE1) == 0x1B);
static_assert(OFFSET_OF(SMBIOS_TABLE_TYPE1, WakeUpType) == 0x18);

// WakeUpType
#define SystemWakeupTypeReserved 0x00
#define SystemWakeupTypeOther 0x01
#define SystemWakeupTypeUnknown 0x02
#define SystemWakeupTypeApmTimer 0x03
#define SystemWakeupTypeModemRing 0x04
#define SystemWakeupTypeLanRemote 0x05
#define SystemWakeupTypePowerSwitch 0x06
#define SystemWakeupTypePciPme 0x07
#define SystemWakeupTypeAcPowerRestored 0x08

//
// Type 2: baseboard information. NumberOfContainedObjectHandles handles
// (UINT16 each) follow at offset 0x0F.
//
typedef struct {
  SMBIOS_STRUCTURE Hdr;
  SMBIOS_TABLE_STRING Manufacturer;
  SMBIOS_TABLE_STRING ProductName;
  SMBIOS_TABLE_STRING Version;
  SMBIOS_TABLE_STRING SerialNumber;
  SMBIOS_TABLE_STRING AssetTag;
  UINT8 FeatureFlag;
  SMBIOS_TABLE_STRING LocationInChassis;
  UINT16 ChassisHandle;
  UINT8 BoardType;
  UINT8 NumberOfContainedObjectHandles;
} SMBIOS_TABLE_TYPE2;
static_assert(sizeof(SMBIOS_TABLE_TYPE2) == 0x0F);
static_assert(OFFSET_OF(SMBIOS_TABLE_TYPE2, ChassisHandle) == 0x0B);

// FeatureFlag
#define BASE_BOARD_FEATURE_HOSTING_BOARD BIT0
#define BASE_BOARD_FEATURE_REQUIRES_DAUGHTER_CARD BIT1
#define BASE_BOARD_FEATURE_REMOVABLE BIT2
#define BASE_BOARD_FEATURE_REPLACEABLE BIT3
#define BASE_BOARD_FEATURE_HOT_SWAPPABLE BIT4

// BoardType
#define BaseBoardTypeUnknown 0x01
#define BaseBoardTypeOther 0x02
#define BaseBoardTypeServerBlade 0x03
#define BaseBoardTypeConnectivitySwitch 0x04
#define BaseBoardTypeSystemManagementModule 0x05
#define BaseBoardTypeProcessorModule 0x06
#define BaseBoardTypeIOModule 0x07
#define BaseBoardTypeMemoryModule 0x08
#define BaseBoardTypeDaughterBoard 0x09
#define BaseBoardTypeMotherBoard 0x0A
#define BaseBoardTypeProcessorMemoryModule 0x0B
#define BaseBoardTypeProcessorIOModule 0x0C
#define BaseBoardTypeInterconnectBoard 0x0D

//
// Type 3: system enclosure. ContainedElementCount elements of
// ContainedElementRecordLength bytes each follow at offset 0x15, then the
// SKUNumber string field.
//
typedef struct {
  SMBIOS_STRUCTURE Hdr;
  SMBIOS_TABLE_STRING Manufacturer;
  UINT8 Type;  // bit 7: a chassis lock is present
  SMBIOS_TABLE_STRING Version;
  SMBIOS_TABLE_STRING SerialNumber;
  SMBIOS_TABLE_STRING AssetTag;
  UINT8 BootupState;
  UINT8 PowerSupplyState;
  UINT8 ThermalState;
  UINT8 SecurityStatus;
  UINT32 OemDefined;
  UINT8 Height;  // in rack units (1.75 in); 0: unspecified
  UINT8 NumberofPowerCords;
  UINT8 ContainedElementCount;
  UINT8 ContainedElementRecordLength;
} SMBIOS_TABLE_TYPE3;
static_assert(sizeof(SMBIOS_TABLE_TYPE3) == 0x15);
static_assert(OFFSET_OF(SMBIOS_TABLE_TYPE3, OemDefined) == 0x0D);

typedef struct {
  // Bit 7 set: an SMBIOS structure type in bits 6:0; clear: a baseboard
  // type.
  UINT8 ContainedElementType;
  UINT8 ContainedElementMinimum;
  UINT8 ContainedElementMaximum;
} CONTAINED_ELEMENT;
static_assert(sizeof(CONTAINED_ELEMENT) == 3);

// Type (bits 6:0)
#define MiscChassisTypeOther 0x01
#define MiscChassisTypeUnknown 0x02
#define MiscChassisTypeDeskTop 0x03
#define MiscChassisTypeLowProfileDesktop 0x04
#define MiscChassisTypePizzaBox 0x05
#define MiscChassisTypeMiniTower 0x06
#define MiscChassisTypeTower 0x07
#define MiscChassisTypeMainServerChassis 0x11
#define MiscChassisTypeExpansionChassis 0x12
#define MiscChassisTypeSubChassis 0x13
#define MiscChassisTypeBusExpansionChassis 0x14
#define MiscChassisTypePeripheralChassis 0x15
#define MiscChassisTypeRaidChassis 0x16
#define MiscChassisTypeRackMountChassis 0x17
#define MiscChassisTypeSealedCasePc 0x18
#define MiscChassisMultiSystemChassis 0x19
#define MiscChassisCompactPCI 0x1A
#define MiscChassisAdvancedTCA 0x1B
#define MiscChassisBlade 0x1C
#define MiscChassisBladeEnclosure 0x1D
#define MISC_CHASSIS_LOCK_PRESENT BIT7

// BootupState, PowerSupplyState and ThermalState
#define ChassisStateOther 0x01
#define ChassisStateUnknown 0x02
#define ChassisStateSafe 0x03
#define ChassisStateWarning 0x04
#define ChassisStateCritical 0x05
#define ChassisStateNonRecoverable 0x06

// SecurityStatus
#define ChassisSecurityStatusOther 0x01
#define ChassisSecurityStatusUnknown 0x02
#define ChassisSecurityStatusNone 0x03
#define ChassisSecurityStatusExternalInterfaceLockedOut 0x04
#define ChassisSecurityStatusExternalInterfaceLockedEnabled 0x05

//
// Type 9: system slots. PeerGroupingCount MISC_SLOT_PEER_GROUP entries
// follow at offset 0x13, then SMBIOS_TABLE_TYPE9_EXTENDED.
//
typedef struct {
  SMBIOS_STRUCTURE Hdr;
  SMBIOS_TABLE_STRING SlotDesignation;
  UINT8 SlotType;
  UINT8 SlotDataBusWidth;
  UINT8 CurrentUsage;
  UINT8 SlotLength;
  UINT16 SlotID;
  UINT8 SlotCharacteristics1;
  UINT8 SlotCharacteristics2;
  UINT16 SegmentGroupNum;
  UINT8 BusNum;
  UINT8 DevFuncNum;  // device in bits 7:3, function in bits 2:0
  UINT8 DataBusWidth;
  UINT8 PeerGroupingCount;
} SMBIOS_TABLE_TYPE9;
static_assert(sizeof(SMBIOS_TABLE_TYPE9) == 0x13);
static_assert(OFFSET_OF(SMBIOS_TABLE_TYPE9, SegmentGroupNum) == 0x0D);
static_assert(OFFSET_OF(SMBIOS_TABLE_TYPE9, PeerGroupingCount) == 0x12);

typedef struct {
  UINT16 SegmentGroupNum;
  UINT8 BusNum;
  UINT8 DevFuncNum;
  UINT8 DataBusWidth;
} MISC_SLOT_PEER_GROUP;
static_assert(sizeof(MISC_SLOT_PEER_GROUP) == 5);

typedef struct {
  UINT8 SlotInformation;
  UINT8 SlotPhysicalWidth;  // a SlotDataBusWidth value
  UINT16 SlotPitch;         // in 1/100 mm; 0: not given
  UINT8 SlotHeight;
} SMBIOS_TABLE_TYPE9_EXTENDED;
static_assert(sizeof(SMBIOS_TABLE_TYPE9_EXTENDED) == 5);

// SlotType
#define SlotTypeOther 0x01
#define SlotTypeUnknown 0x02
#define SlotTypePci 0x06
#define SlotTypePciExpress 0xA5
#define SlotTypePciExpressX1 0xA6
#define SlotTypePciExpressX2 0xA7
#define SlotTypePciExpressX4 0xA8
#define SlotTypePciExpressX8 0xA9
#define SlotTypePciExpressX16 0xAA
#define SlotTypePciExpressGen2 0xAB
#define SlotTypePciExpressGen2X1 0xAC
#define SlotTypePciExpressGen2X2 0xAD
#define SlotTypePciExpressGen2X4 0xAE
#define SlotTypePciExpressGen2X8 0xAF
#define SlotTypePciExpressGen2X16 0xB0
#define SlotTypePciExpressGen3 0xB1
#define SlotTypePciExpressGen3X1 0xB2
#define SlotTypePciExpressGen3X2 0xB3
#define SlotTypePciExpressGen3X4 0xB4
#define SlotTypePciExpressGen3X8 0xB5
#define SlotTypePciExpressGen3X16 0xB6
#define SlotTypePciExpressGen4 0xB8
#define SlotTypePciExpressGen4X1 0xB9
#define SlotTypePciExpressGen4X2 0xBA
#define SlotTypePciExpressGen4X4 0xBB
#define SlotTypePciExpressGen4X8 0xBC
#define SlotTypePciExpressGen4X16 0xBD

// SlotDataBusWidth and DataBusWidth
#define SlotDataBusWidthOther 0x01
#define SlotDataBusWidthUnknown 0x02
#define SlotDataBusWidth8Bit 0x03
#define SlotDataBusWidth16Bit 0x04
#define SlotDataBusWidth32Bit 0x05
#define SlotDataBusWidth64Bit 0x06
#define SlotDataBusWidth128Bit 0x07
#define SlotDataBusWidth1X 0x08
#define SlotDataBusWidth2X 0x09
#define SlotDataBusWidth4X 0x0A
#define SlotDataBusWidth8X 0x0B
#define SlotDataBusWidth12X 0x0C
#define SlotDataBusWidth16X 0x0D
#define SlotDataBusWidth32X 0x0E

// CurrentUsage
#define SlotUsageOther 0x01
#define SlotUsageUnknown 0x02
#define SlotUsageAvailable 0x03
#define SlotUsageInUse 0x04
#define SlotUsageUnavailable 0x05

// SlotLength
#define SlotLengthOther 0x01
#define SlotLengthUnknown 0x02
#define SlotLengthShort 0x03
#define SlotLengthLong 0x04

// SlotCharacteristics1
#define MISC_SLOT_CHARACTERISTICS1_UNKNOWN BIT0
#define MISC_SLOT_CHARACTERISTICS1_PROVIDES_50_VOLTS BIT1
#define MISC_SLOT_CHARACTERISTICS1_PROVIDES_33_VOLTS BIT2
#define MISC_SLOT_CHARACTERISTICS1_SHARED_SLOT BIT3

// SlotCharacteristics2
#define MISC_SLOT_CHARACTERISTICS2_PME_SIGNAL BIT0
#define MISC_SLOT_CHARACTERISTICS2_HOT_PLUG_DEVICES BIT1
#define MISC_SLOT_CHARACTERISTICS2_SMBUS_SIGNAL BIT2
#define MISC_SLOT_CHARACTERISTICS2_BIFURCATION BIT3

//
// Type 11: OEM strings. Count strings follow.
//
typedef struct {
  SMBIOS_STRUCTURE Hdr;
  UINT8 StringCount;
} SMBIOS_TABLE_TYPE11;
static_assert(sizeof(SMBIOS_TABLE_TYPE11) == 5);

//
// Type 39: system power supply
//
typedef struct {
  SMBIOS_STRUCTURE Hdr;
  UINT8 PowerUnitGroup;
  SMBIOS_TABLE_STRING Location;
  SMBIOS_TABLE_STRING DeviceName;
  SMBIOS_TABLE_STRING Manufacturer;
  SMBIOS_TABLE_STRING SerialNumber;
  SMBIOS_TABLE_STRING AssetTagNumber;
  SMBIOS_TABLE_STRING ModelPartNumber;
  SMBIOS_TABLE_STRING RevisionLevel;
  UINT16 MaxPowerCapacity;  // in milliwatts; 0x8000: unknown
  UINT16 PowerSupplyCharacteristics;
  UINT16 InputVoltageProbeHandle;  // 0xFFFF: none
  UINT16 CoolingDeviceHandle;
  UINT16 InputCurrentProbeHandle;
} SMBIOS_TABLE_TYPE39;
static_assert(sizeof(SMBIOS_TABLE_TYPE39) == 0x16);
static_assert(OFFSET_OF(SMBIOS_TABLE_TYPE39, MaxPowerCapacity) == 0x0C);

// PowerSupplyCharacteristics: flags in bits 2:0 and three fields.
#define SYS_POWER_SUPPLY_HOT_REPLACEABLE BIT0
#define SYS_POWER_SUPPLY_PRESENT BIT1
#define SYS_POWER_SUPPLY_UNPLUGGED BIT2
#define SYS_POWER_SUPPLY_INPUT_VOLTAGE_RANGE_SWITCHING(Value) (((UINT16)(Value) & 0xF) << 3)
#define SYS_POWER_SUPPLY_STATUS(Value) (((UINT16)(Value) & 0x7) << 7)
#define SYS_POWER_SUPPLY_TYPE(Value) (((UINT16)(Value) & 0xF) << 10)

// Input voltage range switching
#define PowerSupplySwitchingOther 0x01
#define PowerSupplySwitchingUnknown 0x02
#define PowerSupplySwitchingManual 0x03
#define PowerSupplySwitchingAutoSwitch 0x04
#define PowerSupplySwitchingWideRange 0x05
#define PowerSupplySwitchingNotApplicable 0x06

// Status
#define PowerSupplyStatusOther 0x01
#define PowerSupplyStatusUnknown 0x02
#define PowerSupplyStatusOk 0x03
#define PowerSupplyStatusNonCritical 0x04
#define PowerSupplyStatusCritical 0x05

// Type
#define PowerSupplyTypeOther 0x01
#define PowerSupplyTypeUnknown 0x02
#define PowerSupplyTypeLinear 0x03
#define PowerSupplyTypeSwitching 0x04
#define PowerSupplyTypeBattery 0x05
#define PowerSupplyTypeUps 0x06
#define PowerSupplyTypeConverter 0x07
#define PowerSupplyTypeRegulator 0x08

//
// Type 127: end of table
//
typedef struct {
  SMBIOS_STRUCTURE Hdr;
} SMBIOS_TABLE_TYPE127;
static_assert(sizeof(SMBIOS_TABLE_TYPE127) == 4);

//
// Types 128 to 255: OEM structures, Hdr.Length - 4 bytes of OEM data
// after the header. The platform publishes types 128 and 129 this way.
//
typedef struct {
  SMBIOS_STRUCTURE Hdr;
} SMBIOS_TABLE_OEM_RAW;
static_assert(sizeof(SMBIOS_TABLE_OEM_RAW) == 4);

typedef SMBIOS_TABLE_OEM_RAW SMBIOS_TABLE_TYPE128;
typedef SMBIOS_TABLE_OEM_RAW SMBIOS_TABLE_TYPE129;

#pragma pack(pop)
