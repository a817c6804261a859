// The OEM setup variables: names, vendor GUIDs, sizes, record layouts and
// the offset of every field.
//
// OemConfig and OemConfig1 are packed OEM records read by nearly every
// driver; Setup belongs to the platform's setup UI (only a few of its bytes
// are shared); the smaller variables carry the boot type order, secure boot,
// OS and TEE options and the password validity. Every field is
// little-endian; the records have no padding.

#pragma once

#include <Uefi.h>

// A UEFI variable is identified by its name and vendor GUID together, so each name below must be
// passed with its own GUID. The u prefix makes a CHAR16 literal, the string type the variable
// services take.
#define OEM_CONFIG_NAME u"OemConfig"
#define OEM_CONFIG_GUID \
  { 0x42927B59, 0x58FC, 0x41BE, { 0x8F, 0x59, 0xD1, 0x7C, 0x02, 0x1A, 0x70, 0x13 } }
// Bytes 0..1022, one less than OemConfig1, so the two sizes cannot stand in for each other.
// GetVariable reports EFI_BUFFER_TOO_SMALL when the caller's buffer is shorter than the stored
// data. The size check at the end of the header ties this number to the record.
#define OEM_CONFIG_SIZE 1023

#define OEM_CONFIG1_NAME u"OemConfig1"
#define OEM_CONFIG1_GUID \
  { 0x65363759, 0x86F3, 0x48D2, { 0xA0, 0xB3, 0x8A, 0x70, 0x29, 0x23, 0x13, 0xB0 } }
// Bytes 0..1023. More than 700 of them are the unnamed tail of the record, which keeps the size
// fixed while fields are added.
#define OEM_CONFIG1_SIZE 1024

#define SETUP_VARIABLE_NAME u"Setup"
#define SETUP_VARIABLE_GUID \
  { 0xC3253C90, 0xA24F, 0x4588, { 0xA6, 0x64, 0x1F, 0x88, 0x13, 0x77, 0x8F, 0xC9 } }
// The whole record of the setup UI, although the drivers share just a few bytes around offset 90.
// SetVariable replaces the complete data of a variable, so changing one byte means reading all 210
// bytes, changing that byte and writing all 210 back.
#define SETUP_VARIABLE_SIZE 210

#define BOOT_TYPE_ORDER_NAME u"BootTypeOrder"
#define BOOT_TYPE_ORDER_GUID \
  { 0x6EF29A2E, 0x1016, 0x407A, { 0x9D, 0xB8, 0xF9, 0x56, 0x12, 0x19, 0x66, 0x16 } }
// Four UINT16 entries: 4 * 2 = 8.
#define BOOT_TYPE_ORDER_SIZE 8

// SecureBoot lives under the EFI global variable GUID.
#define SECURE_BOOT_SETTING_NAME u"SecureBoot"
// One byte. No GUID macro goes with it here, unlike the OEM variables around it; the EFI global
// variable GUID has to be used, or a different variable is addressed.
#define SECURE_BOOT_SETTING_SIZE 1

#define OEM_OS_CONFIG_NAME u"OemOsConfig"
#define OEM_OS_CONFIG_GUID \
  { 0xD2A7D841, 0xFB70, 0x42CD, { 0x88, 0x45, 0x5B, 0x9D, 0x6E, 0x97, 0x09, 0x5D } }
#define OEM_OS_CONFIG_SIZE 1

#define TEE_CONFIG_NAME u"TeeConfig"
#define TEE_CONFIG_GUID \
  { 0x635FA5B2, 0xF24D, 0x4A37, { 0xB5, 0x10, 0xA5, 0x25, 0xC9, 0xF1, 0x93, 0x9E } }
// Only bytes 1 and 2 of the 32 have names; a writer still has to supply all 32.
#define TEE_CONFIG_SIZE 32

#define SYS_PD_NAME u"SysPd"
#define SYS_PD_GUID \
  { 0x7D925A5D, 0x90C2, 0x4C85, { 0x90, 0x6D, 0x01, 0x3F, 0x56, 0x5E, 0x33, 0xEE } }
// 112 unnamed bytes, the validity byte and 8 more unnamed ones: 112 + 1 + 8 = 121.
#define SYS_PD_SIZE 121

// The custom defaults: saved copies of OemConfig and OemConfig1.
#define CUSTOM_CONFIG_NAME u"CustomConfig"
// Easily mistaken for OEM_CONFIG_GUID: the two differ in the last digit of the first group (59
// against 58), in 58FC against 68FC, in 41BE against 42BE and in the final byte (0x13 against
// 0x11). Copying one over the other would break the pairing of name and GUID.
#define CUSTOM_CONFIG_GUID \
  { 0x42927B58, 0x68FC, 0x42BE, { 0x8F, 0x59, 0xD1, 0x7C, 0x02, 0x1A, 0x70, 0x11 } }
// Tied to the size of the original rather than written as a number: the copy has the same layout,
// so a change to OEM_CONFIG_SIZE carries over and OEM_CONFIG_DATA with its offsets describes both.
#define CUSTOM_CONFIG_SIZE OEM_CONFIG_SIZE

#define CUSTOM_CONFIG1_NAME u"CustomConfig1"
// Differs from OEM_CONFIG1_GUID in the last digit of each of the first three groups and in the
// final byte (0xB0 against 0xB1); the rest is identical, so compare all the groups when editing.
#define CUSTOM_CONFIG1_GUID \
  { 0x65363758, 0x86F2, 0x48D1, { 0xA0, 0xB3, 0x8A, 0x70, 0x29, 0x23, 0x13, 0xB1 } }
#define CUSTOM_CONFIG1_SIZE OEM_CONFIG1_SIZE

// The custom BMC display name, NUL-terminated ASCII, under the OemConfig
// GUID.
#define CUSTOM_BMC_NAME_VARIABLE_NAME u"CustomBmcName"
// The terminator counts, so the name itself has at most 128 characters.
#define CUSTOM_BMC_NAME_SIZE 129

// Inline variables (C++17) let this header define the GUIDs itself: any number of sources may
// include it and the linker keeps one object of each, with no separate definition to add. They are
// not const because the UEFI variable services take a plain EFI_GUID pointer. Since the whole
// linked image shares each object, nothing may write to it.
inline EFI_GUID gOemConfigGuid = OEM_CONFIG_GUID;
inline EFI_GUID gOemConfig1Guid = OEM_CONFIG1_GUID;
inline EFI_GUID gSetupVariableGuid = SETUP_VARIABLE_GUID;
inline EFI_GUID gBootTypeOrderGuid = BOOT_TYPE_ORDER_GUID;
inline EFI_GUID gOemOsConfigGuid = OEM_OS_CONFIG_GUID;
inline EFI_GUID gTeeConfigGuid = TEE_CONFIG_GUID;
inline EFI_GUID gSysPdGuid = SYS_PD_GUID;
inline EFI_GUID gCustomConfigGuid = CUSTOM_CONFIG_GUID;
inline EFI_GUID gCustomConfig1Guid = CUSTOM_CONFIG1_GUID;

// Field offsets. Every field has a constant <PREFIX>_<FIELD> holding its
// byte offset in the variable, the prefix naming the variable: OEM_CONFIG,
// OEM_CONFIG1, SETUP_VAR, BOOT_TYPE_ORDER, SECURE_BOOT_SETTING,
// OEM_OS_CONFIG, TEE_CONFIG, SYS_PD. An array field adds <...>_WIDTH (bytes
// per element) and <...>_COUNT; element n lies at offset + n * width.
// Reserved bytes have no constant. Each record is checked against every
// constant when this header compiles.

#define OEM_SETUP_FIELD_AT(Record, Field, Offset) \
  static_assert(OFFSET_OF(Record, Field) == (Offset), #Field " is not at " #Offset)
// Offset must be the bare name of a constant, since ## pastes onto the name before it is expanded:
// OEM_CONFIG_ETH_CONFIG gives OEM_CONFIG_ETH_CONFIG_WIDTH and OEM_CONFIG_ETH_CONFIG_COUNT. A
// number, or a constant without these two companions, does not compile. Checking the element size
// as well as the total catches a changed element type: eight UINT8 and four UINT16 both take 8
// bytes, but their widths differ.
#define OEM_SETUP_ARRAY_AT(Record, Field, Offset)                                 \
  static_assert(OFFSET_OF(Record, Field) == (Offset) &&                           \
                    sizeof(Record::Field[0]) == Offset##_WIDTH &&                 \
                    sizeof(Record::Field) == Offset##_WIDTH * Offset##_COUNT, \
                #Field " does not match " #Offset)

#pragma pack(1)

// OemConfig. ReservedN bytes have no name; a note says what the defaults
// image or a driver puts there.
typedef struct {
  // The number after each field is its byte offset. As the record is packed, a field's offset is
  // the sum of the sizes before it; inserting, removing or resizing a field moves everything after
  // it and changes how data already stored is read.
  UINT8 DdrDebugLevel;                          // 0
  UINT8 DdrFreqLimit;                           // 1
  UINT8 DdrRefreshSupport;                      // 2
  UINT8 DdrRefreshRate;                         // 3
  UINT8 RankMargin;                             // 4
  // Unnamed, yet not empty: the defaults image holds 2 here. Code that builds the record from
  // zeros instead of from the defaults or the stored copy loses this value, and likewise those at
  // 20, 163, 176 and 937.
  UINT8 Reserved5;                              // 5: defaults image 2
  // Four bytes at offset 6, where natural alignment would need 8; this is one of the fields that
  // make pack(1) necessary. Access it through the packed record or copy its bytes: a plain UINT32
  // pointer to it would be misaligned.
  UINT32 rmtPatternLength;                      // 6..9
  UINT8 perbitmargin;                           // 10
  UINT8 CaMargin;                               // 11
  UINT8 Reserved12;                             // 12
  UINT8 NumaEn;                                 // 13
  UINT8 VoMemTest;                              // 14
  UINT8 WarmBootFastSupport;                    // 15
  UINT8 DieInterleaving;                        // 16
  UINT8 ChannelInterleaving;                    // 17
  UINT8 ChannelInterleaving_3Way;               // 18
  UINT8 RankInterleaving;                       // 19
  UINT8 Reserved20;                             // 20: defaults image 2
  UINT8 EqFlag;                                 // 21: printed by the accelerator control
  // Two groups of three bytes in the same order, enable, timeout and action: the BMC group at
  // 22..24 and the OS group at 25..27, so each OS byte lies 3 after its BMC counterpart.
  UINT8 BmcWdtEnable;                           // 22
  UINT8 BmcWdtTimeout;                          // 23
  UINT8 BmcWdtAction;                           // 24
  UINT8 OSWdtEnable;                            // 25
  UINT8 OSWdtTimeout;                           // 26
  UINT8 OSWdtAction;                            // 27
  UINT8 PcieSRIOVSupport;                       // 28
  UINT8 PcieDPCSupport;                         // 29
  // The length is what puts the next field in place: 30 + 128 = 158. To name a byte inside the
  // run, split it and keep the sum, for example one byte at 40 needs 10 reserved bytes before it
  // and 117 after.
  UINT8 Reserved30[128];                        // 30..157
  UINT8 EnableSmmu;                             // 158
  UINT8 Reserved159;                            // 159
  UINT8 EnableGOP;                              // 160
  UINT8 EnRasSupport;                           // 161
  UINT8 EnPoison;                               // 162
  UINT8 Reserved163;                            // 163: defaults image 2
  UINT8 PatrolScrub;                            // 164
  UINT8 PatrolScrubDuration;                    // 165
  UINT8 DemandScrubMode;                        // 166
  // Starts at the odd offset 167, so it is misaligned for a UINT32 just as rmtPatternLength is;
  // the low byte comes first, at 167.
  UINT32 CorrectErrorThreshold;                 // 167..170
  UINT8 AdvanceDeviceCorrection;                // 171
  UINT8 Reserved172;                            // 172
  UINT8 FunnelPeriod;                           // 173
  UINT8 Reserved174;                            // 174
  UINT8 EcrcFeature;                            // 175
  UINT8 Reserved176;                            // 176: defaults image 1
  UINT8 Reserved177;                            // 177
  UINT8 HotPlug;                                // 178
  UINT8 Reserved179[2];                         // 179..180
  UINT8 EnableSpcr;                             // 181
  UINT8 Reserved182[7];                         // 182..188
  UINT8 OemSetBmcAllServices;                   // 189
  // 190 + 99 = 289, the start of the per-port tables.
  UINT8 Reserved190[99];                        // 190..288
  // First of eight 80-byte tables lying back to back from 289 to 928 (8 * 80 = 640, and 289 + 640
  // = 929, the next field). One index selects the same port in each: index 5 is byte 294 here, 374
  // in the next table and 614 in PcieAspmPort. The index must stay below 80: 289 + 80 = 369 is
  // already entry 0 of the next table, so an overrun hits a valid-looking setting of another port.
  UINT8 PciePortDresk[80];                      // 289..368
  UINT8 PcieLinkSpeedPortDresk[80];             // 369..448
  UINT8 PcieLinkDeEmphasisPortDresk[80];        // 449..528
  UINT8 PcieMaxPayloadSizePortDresk[80];        // 529..608
  // Bits 1:0 as in the PCI Express Link Control register: 0 disabled, 1 L0s, 2 L1, 3 both.
  UINT8 PcieAspmPort[80];                       // 609..688: Link Control ASPM bits 1:0 per port
  UINT8 PcieLinkStatusPort[80];                 // 689..768: link up per port
  UINT8 PcieMaxLinkWidthPort[80];               // 769..848: maximum link width per port
  UINT8 PcieCurLinkSpeedPort[80];               // 849..928: negotiated speed per port
  // The settings of PXE 1 to 8 are consecutive, so number n lies at 928 + n: 929 for 1, 936 for 8.
  // The rule ends there: 928 + 9 = 937 is a reserved byte, and PXE9setting lies at 966.
  UINT8 PXE1setting;                            // 929
  UINT8 PXE2setting;                            // 930
  UINT8 PXE3setting;                            // 931
  UINT8 PXE4setting;                            // 932
  UINT8 PXE5setting;                            // 933
  UINT8 PXE6setting;                            // 934
  UINT8 PXE7setting;                            // 935
  UINT8 PXE8setting;                            // 936
  // Not the ninth PXE setting, although it directly follows the eighth.
  UINT8 Reserved937;                            // 937: defaults image 2
  UINT8 CacheMode;                              // 938
  UINT8 CoreLabeling;                           // 939
  UINT8 SysDbgLevel;                            // 940
  UINT8 NoBootResetSetting;                     // 941
  UINT8 CpuPrefetchConfig;                      // 942
  UINT8 CpuCoreNumber;                          // 943
  UINT8 Reserved944;                            // 944
  UINT8 StreamWrite;                            // 945
  UINT8 StreamWriteValue;                       // 946
  UINT8 KNASpecConfig;                          // 947
  UINT8 Reserved948;                            // 948
  UINT8 DisplayMode;                            // 949
  // USB port n lies at 949 + n, for n from 1 to 4; the byte before the group is DisplayMode and
  // the one after it PowerPolicy.
  UINT8 UsbPort1;                               // 950
  UINT8 UsbPort2;                               // 951
  UINT8 UsbPort3;                               // 952
  UINT8 UsbPort4;                               // 953
  UINT8 PowerPolicy;                            // 954
  UINT8 BaudRate;                               // 955
  UINT8 Reserved956;                            // 956
  UINT8 BbuNvSize;                              // 957
  // Travels with BbuNvSize: code that saves or restores the one in the back-up variable has to
  // treat this byte the same way, although it has no name and no offset constant.
  UINT8 Reserved958;                            // 958: kept with BbuNvSize in the back-up variable
  UINT8 BbuHddNum;                              // 959
  UINT8 OneNumaEnable;                          // 960
  UINT8 EnFdmSupport;                           // 961
  // Any non-zero value selects Chinese, so test for 0 rather than comparing with 1.
  UINT8 LanguageSelect;                         // 962: 0 en-US, other zh-Hans
  UINT8 MemoryInitType;                         // 963
  UINT8 PXEOnly;                                // 964
  UINT8 PXENetworkProtocol;                     // 965
  // Separate from its eight siblings at 929..936; a loop over the PXE settings needs this one as a
  // special case.
  UINT8 PXE9setting;                            // 966
  UINT8 CREnable;                               // 967
  UINT8 BootOverride;                           // 968
  UINT8 OnboardPXEDisable;                      // 969
  UINT8 ColdBootFastSupport;                    // 970
  // A bit set, not a switch: change single bits with a read-modify-write, or the other
  // accelerators' enables are lost.
  UINT8 AccSt;                                  // 971: accelerator enable bits
  UINT8 KXBoot;                                 // 972
  // First of five tables of nine bytes each, at 973, 982, 991, 1000 and 1009. Entry n of the next
  // table lies 9 bytes further: entry 2 is byte 975 here, 984 in AdaptiveLink and 1011 in
  // SpeedAndFEC. Valid indexes are 0 to 8; index 9 is entry 0 of the following table.
  UINT8 EthConfig[9];                           // 973..981
  UINT8 AdaptiveLink[9];                        // 982..990
  // The spelling is part of the interface: the offset constants and the check below repeat it, so
  // a rename has to change all of them together.
  UINT8 AutoNegotitation[9];                    // 991..999
  UINT8 LinkSpeed[9];                           // 1000..1008
  UINT8 SpeedAndFEC[9];                         // 1009..1017
  // Two entries, for sockets 0 and 1. The SerDes library counts up to four sockets, so a socket
  // number from there needs a bound check first: index 2 would read byte 1020, which is
  // PowerESaving.
  UINT8 OemNicType[2];                          // 1018..1019: NIC type per socket: 0, 1 or 2
  UINT8 PowerESaving;                           // 1020
  UINT8 PcieResourceDsm5;                       // 1021
  // Brings the record to 1023 bytes. As the last byte it has no named field after it, so its
  // presence is checked through the size of the record alone.
  UINT8 Reserved1022;                           // 1022
} OEM_CONFIG_DATA;

// Written as plain numbers rather than with OFFSET_OF, so that the layout is stated twice,
// independently. Moving a field without its constant, or the reverse, stops the build instead of
// silently reading another setting.
#define OEM_CONFIG_DDR_DEBUG_LEVEL 0
#define OEM_CONFIG_DDR_FREQ_LIMIT 1
#define OEM_CONFIG_DDR_REFRESH_SUPPORT 2
#define OEM_CONFIG_DDR_REFRESH_RATE 3
#define OEM_CONFIG_RANK_MARGIN 4
// 6, not 5: byte 5 is reserved and has no constant, and gaps like this recur through the list. Do
// not derive one constant from its neighbour by adding 1.
#define OEM_CONFIG_RMT_PATTERN_LENGTH 6
#define OEM_CONFIG_PER_BIT_MARGIN 10
// This jumps by 4 from the constant before it because rmtPatternLength occupies 6 to 9. A reader
// that fetches fields by offset must take four bytes there; the scalar constants do not tell a
// field's width, as just arrays have a WIDTH.
#define OEM_CONFIG_CA_MARGIN 11
#define OEM_CONFIG_NUMA_EN 13
#define OEM_CONFIG_VO_MEM_TEST 14
#define OEM_CONFIG_WARM_BOOT_FAST_SUPPORT 15
#define OEM_CONFIG_DIE_INTERLEAVING 16
#define OEM_CONFIG_CHANNEL_INTERLEAVING 17
#define OEM_CONFIG_CHANNEL_INTERLEAVING_3WAY 18
#define OEM_CONFIG_RANK_INTERLEAVING 19
#define OEM_CONFIG_EQ_FLAG 21
#define OEM_CONFIG_BMC_WDT_ENABLE 22
#define OEM_CONFIG_BMC_WDT_TIMEOUT 23
#define OEM_CONFIG_BMC_WDT_ACTION 24
#define OEM_CONFIG_OSWDT_ENABLE 25
#define OEM_CONFIG_OSWDT_TIMEOUT 26
#define OEM_CONFIG_OSWDT_ACTION 27
#define OEM_CONFIG_PCIE_SRIOV_SUPPORT 28
#define OEM_CONFIG_PCIE_DPC_SUPPORT 29
#define OEM_CONFIG_ENABLE_SMMU 158
#define OEM_CONFIG_ENABLE_GOP 160
#define OEM_CONFIG_EN_RAS_SUPPORT 161
#define OEM_CONFIG_EN_POISON 162
#define OEM_CONFIG_PATROL_SCRUB 164
#define OEM_CONFIG_PATROL_SCRUB_DURATION 165
#define OEM_CONFIG_DEMAND_SCRUB_MODE 166
#define OEM_CONFIG_CORRECT_ERROR_THRESHOLD 167
#define OEM_CONFIG_ADVANCE_DEVICE_CORRECTION 171
#define OEM_CONFIG_FUNNEL_PERIOD 173
#define OEM_CONFIG_ECRC_FEATURE 175
#define OEM_CONFIG_HOT_PLUG 178
#define OEM_CONFIG_ENABLE_SPCR 181
#define OEM_CONFIG_OEM_SET_BMC_ALL_SERVICES 189
// With the two constants that follow, entry n is at 289 + n * 1 for n from 0 to 79; the last entry
// is byte 368.
#define OEM_CONFIG_PCIE_PORT_DRESK 289
// The suffixes WIDTH and COUNT are fixed: the array check forms both names from the offset
// constant, so a table without either one fails to compile.
#define OEM_CONFIG_PCIE_PORT_DRESK_WIDTH 1
#define OEM_CONFIG_PCIE_PORT_DRESK_COUNT 80
#define OEM_CONFIG_PCIE_LINK_SPEED_PORT_DRESK 369
#define OEM_CONFIG_PCIE_LINK_SPEED_PORT_DRESK_WIDTH 1
#define OEM_CONFIG_PCIE_LINK_SPEED_PORT_DRESK_COUNT 80
#define OEM_CONFIG_PCIE_LINK_DE_EMPHASIS_PORT_DRESK 449
#define OEM_CONFIG_PCIE_LINK_DE_EMPHASIS_PORT_DRESK_WIDTH 1
#define OEM_CONFIG_PCIE_LINK_DE_EMPHASIS_PORT_DRESK_COUNT 80
#define OEM_CONFIG_PCIE_MAX_PAYLOAD_SIZE_PORT_DRESK 529
#define OEM_CONFIG_PCIE_MAX_PAYLOAD_SIZE_PORT_DRESK_WIDTH 1
#define OEM_CONFIG_PCIE_MAX_PAYLOAD_SIZE_PORT_DRESK_COUNT 80
#define OEM_CONFIG_PCIE_ASPM_PORT 609
#define OEM_CONFIG_PCIE_ASPM_PORT_WIDTH 1
#define OEM_CONFIG_PCIE_ASPM_PORT_COUNT 80
#define OEM_CONFIG_PCIE_LINK_STATUS_PORT 689
#define OEM_CONFIG_PCIE_LINK_STATUS_PORT_WIDTH 1
#define OEM_CONFIG_PCIE_LINK_STATUS_PORT_COUNT 80
#define OEM_CONFIG_PCIE_MAX_LINK_WIDTH_PORT 769
#define OEM_CONFIG_PCIE_MAX_LINK_WIDTH_PORT_WIDTH 1
#define OEM_CONFIG_PCIE_MAX_LINK_WIDTH_PORT_COUNT 80
#define OEM_CONFIG_PCIE_CUR_LINK_SPEED_PORT 849
#define OEM_CONFIG_PCIE_CUR_LINK_SPEED_PORT_WIDTH 1
#define OEM_CONFIG_PCIE_CUR_LINK_SPEED_PORT_COUNT 80
#define OEM_CONFIG_PXE1_SETTING 929
#define OEM_CONFIG_PXE2_SETTING 930
#define OEM_CONFIG_PXE3_SETTING 931
#define OEM_CONFIG_PXE4_SETTING 932
#define OEM_CONFIG_PXE5_SETTING 933
#define OEM_CONFIG_PXE6_SETTING 934
#define OEM_CONFIG_PXE7_SETTING 935
#define OEM_CONFIG_PXE8_SETTING 936
#define OEM_CONFIG_CACHE_MODE 938
#define OEM_CONFIG_CORE_LABELING 939
#define OEM_CONFIG_SYS_DBG_LEVEL 940
#define OEM_CONFIG_NO_BOOT_RESET_SETTING 941
#define OEM_CONFIG_CPU_PREFETCH_CONFIG 942
#define OEM_CONFIG_CPU_CORE_NUMBER 943
#define OEM_CONFIG_STREAM_WRITE 945
#define OEM_CONFIG_STREAM_WRITE_VALUE 946
#define OEM_CONFIG_KNA_SPEC_CONFIG 947
#define OEM_CONFIG_DISPLAY_MODE 949
#define OEM_CONFIG_USB_PORT1 950
#define OEM_CONFIG_USB_PORT2 951
#define OEM_CONFIG_USB_PORT3 952
#define OEM_CONFIG_USB_PORT4 953
#define OEM_CONFIG_POWER_POLICY 954
#define OEM_CONFIG_BAUD_RATE 955
#define OEM_CONFIG_BBU_NV_SIZE 957
#define OEM_CONFIG_BBU_HDD_NUM 959
#define OEM_CONFIG_ONE_NUMA_ENABLE 960
#define OEM_CONFIG_EN_FDM_SUPPORT 961
#define OEM_CONFIG_LANGUAGE_SELECT 962
#define OEM_CONFIG_MEMORY_INIT_TYPE 963
#define OEM_CONFIG_PXE_ONLY 964
#define OEM_CONFIG_PXE_NETWORK_PROTOCOL 965
// Out of sequence with the other PXE constants: 966, against 929 to 936 for the first eight.
#define OEM_CONFIG_PXE9_SETTING 966
#define OEM_CONFIG_CR_ENABLE 967
#define OEM_CONFIG_BOOT_OVERRIDE 968
#define OEM_CONFIG_ONBOARD_PXE_DISABLE 969
#define OEM_CONFIG_COLD_BOOT_FAST_SUPPORT 970
#define OEM_CONFIG_ACC_ST 971
#define OEM_CONFIG_KX_BOOT 972
#define OEM_CONFIG_ETH_CONFIG 973
#define OEM_CONFIG_ETH_CONFIG_WIDTH 1
#define OEM_CONFIG_ETH_CONFIG_COUNT 9
#define OEM_CONFIG_ADAPTIVE_LINK 982
#define OEM_CONFIG_ADAPTIVE_LINK_WIDTH 1
#define OEM_CONFIG_ADAPTIVE_LINK_COUNT 9
#define OEM_CONFIG_AUTO_NEGOTITATION 991
#define OEM_CONFIG_AUTO_NEGOTITATION_WIDTH 1
#define OEM_CONFIG_AUTO_NEGOTITATION_COUNT 9
#define OEM_CONFIG_LINK_SPEED 1000
#define OEM_CONFIG_LINK_SPEED_WIDTH 1
#define OEM_CONFIG_LINK_SPEED_COUNT 9
#define OEM_CONFIG_SPEED_AND_FEC 1009
#define OEM_CONFIG_SPEED_AND_FEC_WIDTH 1
#define OEM_CONFIG_SPEED_AND_FEC_COUNT 9
// The last array of the record, one byte for each of two sockets: 1018 and 1019.
#define OEM_CONFIG_OEM_NIC_TYPE 1018
#define OEM_CONFIG_OEM_NIC_TYPE_WIDTH 1
#define OEM_CONFIG_OEM_NIC_TYPE_COUNT 2
#define OEM_CONFIG_POWER_E_SAVING 1020
#define OEM_CONFIG_PCIE_RESOURCE_DSM5 1021

// These checks run at compile time and produce no code. Reserved runs are not listed, but a wrong
// one is caught through the next named field: with Reserved30 one byte short, EnableSmmu would
// land at 157 and its check would fail.
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, DdrDebugLevel, OEM_CONFIG_DDR_DEBUG_LEVEL);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, DdrFreqLimit, OEM_CONFIG_DDR_FREQ_LIMIT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, DdrRefreshSupport, OEM_CONFIG_DDR_REFRESH_SUPPORT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, DdrRefreshRate, OEM_CONFIG_DDR_REFRESH_RATE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, RankMargin, OEM_CONFIG_RANK_MARGIN);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, rmtPatternLength, OEM_CONFIG_RMT_PATTERN_LENGTH);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, perbitmargin, OEM_CONFIG_PER_BIT_MARGIN);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, CaMargin, OEM_CONFIG_CA_MARGIN);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, NumaEn, OEM_CONFIG_NUMA_EN);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, VoMemTest, OEM_CONFIG_VO_MEM_TEST);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, WarmBootFastSupport, OEM_CONFIG_WARM_BOOT_FAST_SUPPORT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, DieInterleaving, OEM_CONFIG_DIE_INTERLEAVING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, ChannelInterleaving, OEM_CONFIG_CHANNEL_INTERLEAVING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, ChannelInterleaving_3Way, OEM_CONFIG_CHANNEL_INTERLEAVING_3WAY);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, RankInterleaving, OEM_CONFIG_RANK_INTERLEAVING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, EqFlag, OEM_CONFIG_EQ_FLAG);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, BmcWdtEnable, OEM_CONFIG_BMC_WDT_ENABLE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, BmcWdtTimeout, OEM_CONFIG_BMC_WDT_TIMEOUT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, BmcWdtAction, OEM_CONFIG_BMC_WDT_ACTION);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, OSWdtEnable, OEM_CONFIG_OSWDT_ENABLE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, OSWdtTimeout, OEM_CONFIG_OSWDT_TIMEOUT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, OSWdtAction, OEM_CONFIG_OSWDT_ACTION);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PcieSRIOVSupport, OEM_CONFIG_PCIE_SRIOV_SUPPORT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PcieDPCSupport, OEM_CONFIG_PCIE_DPC_SUPPORT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, EnableSmmu, OEM_CONFIG_ENABLE_SMMU);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, EnableGOP, OEM_CONFIG_ENABLE_GOP);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, EnRasSupport, OEM_CONFIG_EN_RAS_SUPPORT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, EnPoison, OEM_CONFIG_EN_POISON);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PatrolScrub, OEM_CONFIG_PATROL_SCRUB);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PatrolScrubDuration, OEM_CONFIG_PATROL_SCRUB_DURATION);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, DemandScrubMode, OEM_CONFIG_DEMAND_SCRUB_MODE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, CorrectErrorThreshold, OEM_CONFIG_CORRECT_ERROR_THRESHOLD);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, AdvanceDeviceCorrection, OEM_CONFIG_ADVANCE_DEVICE_CORRECTION);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, FunnelPeriod, OEM_CONFIG_FUNNEL_PERIOD);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, EcrcFeature, OEM_CONFIG_ECRC_FEATURE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, HotPlug, OEM_CONFIG_HOT_PLUG);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, EnableSpcr, OEM_CONFIG_ENABLE_SPCR);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, OemSetBmcAllServices, OEM_CONFIG_OEM_SET_BMC_ALL_SERVICES);
// The array form also compares element size and count, here 1 and 80, so shortening a table and
// padding it with reserved bytes is caught too, although the fields after it would not move.
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA, PciePortDresk, OEM_CONFIG_PCIE_PORT_DRESK);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA, PcieLinkSpeedPortDresk, OEM_CONFIG_PCIE_LINK_SPEED_PORT_DRESK);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA, PcieLinkDeEmphasisPortDresk,
                   OEM_CONFIG_PCIE_LINK_DE_EMPHASIS_PORT_DRESK);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA, PcieMaxPayloadSizePortDresk,
                   OEM_CONFIG_PCIE_MAX_PAYLOAD_SIZE_PORT_DRESK);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA, PcieAspmPort, OEM_CONFIG_PCIE_ASPM_PORT);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA, PcieLinkStatusPort, OEM_CONFIG_PCIE_LINK_STATUS_PORT);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA, PcieMaxLinkWidthPort, OEM_CONFIG_PCIE_MAX_LINK_WIDTH_PORT);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA, PcieCurLinkSpeedPort, OEM_CONFIG_PCIE_CUR_LINK_SPEED_PORT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PXE1setting, OEM_CONFIG_PXE1_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PXE2setting, OEM_CONFIG_PXE2_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PXE3setting, OEM_CONFIG_PXE3_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PXE4setting, OEM_CONFIG_PXE4_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PXE5setting, OEM_CONFIG_PXE5_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PXE6setting, OEM_CONFIG_PXE6_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PXE7setting, OEM_CONFIG_PXE7_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PXE8setting, OEM_CONFIG_PXE8_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, CacheMode, OEM_CONFIG_CACHE_MODE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, CoreLabeling, OEM_CONFIG_CORE_LABELING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, SysDbgLevel, OEM_CONFIG_SYS_DBG_LEVEL);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, NoBootResetSetting, OEM_CONFIG_NO_BOOT_RESET_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, CpuPrefetchConfig, OEM_CONFIG_CPU_PREFETCH_CONFIG);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, CpuCoreNumber, OEM_CONFIG_CPU_CORE_NUMBER);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, StreamWrite, OEM_CONFIG_STREAM_WRITE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, StreamWriteValue, OEM_CONFIG_STREAM_WRITE_VALUE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, KNASpecConfig, OEM_CONFIG_KNA_SPEC_CONFIG);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, DisplayMode, OEM_CONFIG_DISPLAY_MODE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, UsbPort1, OEM_CONFIG_USB_PORT1);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, UsbPort2, OEM_CONFIG_USB_PORT2);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, UsbPort3, OEM_CONFIG_USB_PORT3);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, UsbPort4, OEM_CONFIG_USB_PORT4);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PowerPolicy, OEM_CONFIG_POWER_POLICY);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, BaudRate, OEM_CONFIG_BAUD_RATE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, BbuNvSize, OEM_CONFIG_BBU_NV_SIZE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, BbuHddNum, OEM_CONFIG_BBU_HDD_NUM);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, OneNumaEnable, OEM_CONFIG_ONE_NUMA_ENABLE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, EnFdmSupport, OEM_CONFIG_EN_FDM_SUPPORT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, LanguageSelect, OEM_CONFIG_LANGUAGE_SELECT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, MemoryInitType, OEM_CONFIG_MEMORY_INIT_TYPE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PXEOnly, OEM_CONFIG_PXE_ONLY);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PXENetworkProtocol, OEM_CONFIG_PXE_NETWORK_PROTOCOL);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PXE9setting, OEM_CONFIG_PXE9_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, CREnable, OEM_CONFIG_CR_ENABLE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, BootOverride, OEM_CONFIG_BOOT_OVERRIDE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, OnboardPXEDisable, OEM_CONFIG_ONBOARD_PXE_DISABLE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, ColdBootFastSupport, OEM_CONFIG_COLD_BOOT_FAST_SUPPORT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, AccSt, OEM_CONFIG_ACC_ST);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, KXBoot, OEM_CONFIG_KX_BOOT);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA, EthConfig, OEM_CONFIG_ETH_CONFIG);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA, AdaptiveLink, OEM_CONFIG_ADAPTIVE_LINK);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA, AutoNegotitation, OEM_CONFIG_AUTO_NEGOTITATION);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA, LinkSpeed, OEM_CONFIG_LINK_SPEED);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA, SpeedAndFEC, OEM_CONFIG_SPEED_AND_FEC);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA, OemNicType, OEM_CONFIG_OEM_NIC_TYPE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PowerESaving, OEM_CONFIG_POWER_E_SAVING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA, PcieResourceDsm5, OEM_CONFIG_PCIE_RESOURCE_DSM5);

// OemConfig1.
typedef struct {
  // Holds 255 in the defaults image, so the unnamed start of this record is not all zero either;
  // preserve it when writing the variable.
  UINT8 Reserved0;                              // 0: defaults image 255
  UINT8 Reserved1[80];                          // 1..80
  UINT8 DmiVendorChange;                        // 81
  UINT8 DataBits;                               // 82
  UINT8 Parity;                                 // 83
  UINT8 StopBits;                               // 84
  UINT8 FlowControl;                            // 85
  UINT8 TerminalType;                           // 86
  UINT8 ExtrNicBoot;                            // 87
  UINT8 MlxPort0;                               // 88
  UINT8 MlxPort1;                               // 89
  UINT8 CdnSupport;                             // 90
  UINT8 PfNumConfig1;                           // 91
  UINT8 PfNumConfig2;                           // 92
  UINT8 SmmuWorkAround;                         // 93
  UINT8 Reserved94[3];                          // 94..96
  UINT8 CkeProgramming;                         // 97
  // Two bytes at an even offset, low byte at 98. Other UINT16 fields of this record start at odd
  // offsets, so 16-bit alignment cannot be taken for granted here.
  UINT16 CkeIdleTimer;                          // 98..99
  UINT8 PxeRetry;                               // 100
  UINT8 LOMDid;                                 // 101
  // Carries a meaning without a name: 1 stands for battery back-up at processor power-off. Without
  // an offset constant or check of its own, its place is held by the checked fields on both sides,
  // at 101 and 103.
  UINT8 Reserved102;                            // 102: 1 = battery back-up at processor power-off
  UINT8 ProcessorFlexibleRatioOverrideEnable;   // 103
  UINT8 ProcessorFlexibleRatio;                 // 104
  UINT8 TpmClear;                               // 105
  UINT8 OemTpmEnable;                           // 106
  // 107 + 16 = 123, the offset of TpmAvailability.
  UINT8 Reserved107[16];                        // 107..122
  UINT8 TpmAvailability;                        // 123
  UINT8 SktInterleaving;                        // 124
  // First of four tables of nine UINT16, 18 bytes each, at 125, 143, 161 and 179, ending just
  // before SpeEn at 197. Entry n lies at 125 + 2n, so entry 8 takes bytes 141 and 142. The start
  // is odd, which leaves all nine entries misaligned; use the packed record or copy the bytes
  // instead of passing a UINT16 pointer on.
  UINT16 FuncNum[9];                            // 125..142
  UINT16 TqpNum[9];                             // 143..160
  UINT16 BdNum[9];                              // 161..178
  UINT16 BuffSize[9];                           // 179..196
  UINT8 SpeEn;                                  // 197
  UINT8 CusFlag;                                // 198
  UINT8 PciePortPolicy;                         // 199
  UINT8 Type2VersionCustom;                     // 200
  UINT8 Support40Bit;                           // 201
  UINT8 EnableL2PMU;                            // 202
  UINT8 BBUPresent;                             // 203
  UINT8 RedfishSupport;                         // 204
  UINT8 NVMeGen4Workaround;                     // 205
  UINT8 SlitTableVersion;                       // 206
  UINT8 MemoryPreAlloc;                         // 207
  UINT8 Reserved208;                            // 208
  UINT8 BBUDisable;                             // 209
  UINT8 CoreIsolateOnlineFlag;                  // 210
  UINT8 CoreIsolateOnlineShow;                  // 211
  // Slots 1 to 3 are at 212..214, but slots 4 to 6 follow at 256..258. Counting on from here for
  // slot 4 gives 215, which is BenchMarkSelection.
  UINT8 Slot1BandWidth;                         // 212
  UINT8 Slot2BandWidth;                         // 213
  UINT8 Slot3BandWidth;                         // 214
  UINT8 BenchMarkSelection;                     // 215
  UINT8 SrIovSystemPageSize;                    // 216
  UINT8 LoadCustomDefaults;                     // 217
  UINT8 CertificateWarningTime;                 // 218
  UINT8 Reserved219;                            // 219
  UINT8 SpdDataRepair;                          // 220
  UINT8 TpmAcpiFormat;                          // 221
  // Low byte at 222, high byte at 223.
  UINT16 IPv6DuidType;                          // 222..223
  UINT8 Type4SocketName;                        // 224
  UINT8 Reserved225;                            // 225
  UINT8 Support44Bit;                           // 226
  UINT8 HaltOnMemoryError;                      // 227
  UINT8 CustomizedFeatures;                     // 228
  UINT8 IPv4PXESupport;                         // 229
  UINT8 IPv6PXESupport;                         // 230
  // Eight entries, index 0 to 7; index 8 would be UsbControllerEnable at 239.
  UINT8 PcieSlotPxeControl[8];                  // 231..238
  UINT8 UsbControllerEnable;                    // 239
  // The numbers in these five names are 1, 4, 5, 6 and 7, so they are not indexes: ExtrPXE4setting
  // follows directly at 241, while 240 + 3 = 243 is ExtrPXE6setting. Map the number to the field
  // by name.
  UINT8 ExtrPXE1setting;                        // 240
  UINT8 ExtrPXE4setting;                        // 241
  UINT8 ExtrPXE5setting;                        // 242
  UINT8 ExtrPXE6setting;                        // 243
  UINT8 ExtrPXE7setting;                        // 244
  UINT8 X8MisCorrEn;                            // 245
  // A 16-bit value, as is DimmTime after it; reading a single byte at 246 would cut it to its
  // value modulo 256, for example 300 to 44.
  UINT16 PowerOnTime;                           // 246..247
  UINT16 DimmTime;                              // 248..249
  // The defaults image puts the low byte of the CPU kind here, so the content depends on the
  // processor: a comparison of the stored record with one fixed image may differ in this byte.
  UINT8 Reserved250;                            // 250: defaults image: low byte of CPU kind
  UINT8 ExmbistSupport;                         // 251
  UINT8 PxeTimeoutRetryControl;                 // 252
  UINT8 X4PortGen4WorkAround;                   // 253
  // The last two bytes of the first 256, low byte at 254.
  UINT16 MultiBankErrorThreshold;               // 254..255
  // Second part of the slot group: slot n lies at 252 + n for n from 4 to 6, against 211 + n for
  // slots 1 to 3.
  UINT8 Slot4BandWidth;                         // 256
  UINT8 Slot5BandWidth;                         // 257
  UINT8 Slot6BandWidth;                         // 258
  UINT8 AdaptivePrefetch;                       // 259
  UINT8 SsbsSupport;                            // 260
  UINT8 Reserved261;                            // 261
  UINT8 SupportBusAdjustment;                   // 262
  UINT8 SetCustomDefaults;                      // 263
  UINT8 PageIsolation;                          // 264
  UINT8 Mem2BitErrCorrEn;                       // 265
  UINT8 DupBootOptionPolicy;                    // 266
  UINT8 Reserved267;                            // 267: defaults image 1
  // Another byte that the defaults image fills from the hardware: bit 1 of CPLD register 0x74.
  UINT8 Reserved268;                            // 268: defaults image: bit 1 of CPLD register 0x74
  UINT8 CeReportPolicyEn;                       // 269
  UINT8 SPIFrequency;                           // 270
  UINT8 StorePrefetch;                          // 271
  UINT8 Reserved272;                            // 272
  UINT8 ScrubCEMaskInterrupt;                   // 273
  UINT8 SmcccVersionWorkAround;                 // 274
  UINT8 DPCWorkAround;                          // 275
  UINT8 SriovBusResWorkAround;                  // 276
  UINT8 Reserved277[2];                         // 277..278
  UINT8 UefiShellEnable;                        // 279
  UINT8 Reserved280;                            // 280
  UINT8 P2PEnable;                              // 281
  // 282 + 742 = 1024. A new field can take its place at the front of this run, which must then
  // shrink by the field's size: a UINT8 at 282 leaves 741 bytes from 283 on. The offsets in use
  // and the size of the stored variable then stay as they are.
  UINT8 Reserved282[742];                       // 282..1023
} OEM_CONFIG_DATA_1;

// The prefix has no underscore before the 1, while the record type is OEM_CONFIG_DATA_1. Mind the
// prefix: OEM_CONFIG and OEM_CONFIG1 constants are both plain numbers, so the compiler accepts an
// offset of one record used on the other.
#define OEM_CONFIG1_DMI_VENDOR_CHANGE 81
#define OEM_CONFIG1_DATA_BITS 82
#define OEM_CONFIG1_PARITY 83
#define OEM_CONFIG1_STOP_BITS 84
#define OEM_CONFIG1_FLOW_CONTROL 85
#define OEM_CONFIG1_TERMINAL_TYPE 86
#define OEM_CONFIG1_EXTR_NIC_BOOT 87
#define OEM_CONFIG1_MLX_PORT0 88
#define OEM_CONFIG1_MLX_PORT1 89
#define OEM_CONFIG1_CDN_SUPPORT 90
#define OEM_CONFIG1_PF_NUM_CONFIG1 91
#define OEM_CONFIG1_PF_NUM_CONFIG2 92
#define OEM_CONFIG1_SMMU_WORK_AROUND 93
#define OEM_CONFIG1_CKE_PROGRAMMING 97
#define OEM_CONFIG1_CKE_IDLE_TIMER 98
#define OEM_CONFIG1_PXE_RETRY 100
#define OEM_CONFIG1_LOM_DID 101
#define OEM_CONFIG1_PROCESSOR_FLEXIBLE_RATIO_OVERRIDE_ENABLE 103
#define OEM_CONFIG1_PROCESSOR_FLEXIBLE_RATIO 104
#define OEM_CONFIG1_TPM_CLEAR 105
#define OEM_CONFIG1_OEM_TPM_ENABLE 106
#define OEM_CONFIG1_TPM_AVAILABILITY 123
#define OEM_CONFIG1_SKT_INTERLEAVING 124
// With a width of 2, entry n is at 125 + 2n: entry 3 is bytes 131 and 132. Leaving out the width
// would give 128, the high byte of entry 1.
#define OEM_CONFIG1_FUNC_NUM 125
#define OEM_CONFIG1_FUNC_NUM_WIDTH 2
#define OEM_CONFIG1_FUNC_NUM_COUNT 9
#define OEM_CONFIG1_TQP_NUM 143
#define OEM_CONFIG1_TQP_NUM_WIDTH 2
#define OEM_CONFIG1_TQP_NUM_COUNT 9
#define OEM_CONFIG1_BD_NUM 161
#define OEM_CONFIG1_BD_NUM_WIDTH 2
#define OEM_CONFIG1_BD_NUM_COUNT 9
#define OEM_CONFIG1_BUFF_SIZE 179
#define OEM_CONFIG1_BUFF_SIZE_WIDTH 2
#define OEM_CONFIG1_BUFF_SIZE_COUNT 9
#define OEM_CONFIG1_SPE_EN 197
#define OEM_CONFIG1_CUS_FLAG 198
#define OEM_CONFIG1_PCIE_PORT_POLICY 199
#define OEM_CONFIG1_TYPE2_VERSION_CUSTOM 200
#define OEM_CONFIG1_SUPPORT_40BIT 201
#define OEM_CONFIG1_ENABLE_L2_PMU 202
#define OEM_CONFIG1_BBU_PRESENT 203
#define OEM_CONFIG1_REDFISH_SUPPORT 204
#define OEM_CONFIG1_NVME_GEN4_WORKAROUND 205
#define OEM_CONFIG1_SLIT_TABLE_VERSION 206
#define OEM_CONFIG1_MEMORY_PRE_ALLOC 207
#define OEM_CONFIG1_BBU_DISABLE 209
#define OEM_CONFIG1_CORE_ISOLATE_ONLINE_FLAG 210
#define OEM_CONFIG1_CORE_ISOLATE_ONLINE_SHOW 211
// The constants for slots 4 to 6 are further down, at 256 to 258, as the fields are in two groups.
#define OEM_CONFIG1_SLOT1_BAND_WIDTH 212
#define OEM_CONFIG1_SLOT2_BAND_WIDTH 213
#define OEM_CONFIG1_SLOT3_BAND_WIDTH 214
#define OEM_CONFIG1_BENCH_MARK_SELECTION 215
#define OEM_CONFIG1_SRIOV_SYSTEM_PAGE_SIZE 216
#define OEM_CONFIG1_LOAD_CUSTOM_DEFAULTS 217
#define OEM_CONFIG1_CERTIFICATE_WARNING_TIME 218
#define OEM_CONFIG1_SPD_DATA_REPAIR 220
#define OEM_CONFIG1_TPM_ACPI_FORMAT 221
#define OEM_CONFIG1_IPV6_DUID_TYPE 222
#define OEM_CONFIG1_TYPE4_SOCKET_NAME 224
#define OEM_CONFIG1_SUPPORT_44BIT 226
#define OEM_CONFIG1_HALT_ON_MEMORY_ERROR 227
#define OEM_CONFIG1_CUSTOMIZED_FEATURES 228
#define OEM_CONFIG1_IPV4_PXE_SUPPORT 229
#define OEM_CONFIG1_IPV6_PXE_SUPPORT 230
#define OEM_CONFIG1_PCIE_SLOT_PXE_CONTROL 231
#define OEM_CONFIG1_PCIE_SLOT_PXE_CONTROL_WIDTH 1
#define OEM_CONFIG1_PCIE_SLOT_PXE_CONTROL_COUNT 8
#define OEM_CONFIG1_USB_CONTROLLER_ENABLE 239
#define OEM_CONFIG1_EXTR_PXE1_SETTING 240
#define OEM_CONFIG1_EXTR_PXE4_SETTING 241
#define OEM_CONFIG1_EXTR_PXE5_SETTING 242
#define OEM_CONFIG1_EXTR_PXE6_SETTING 243
#define OEM_CONFIG1_EXTR_PXE7_SETTING 244
#define OEM_CONFIG1_X8_MIS_CORR_EN 245
#define OEM_CONFIG1_POWER_ON_TIME 246
#define OEM_CONFIG1_DIMM_TIME 248
#define OEM_CONFIG1_EXMBIST_SUPPORT 251
#define OEM_CONFIG1_PXE_TIMEOUT_RETRY_CONTROL 252
#define OEM_CONFIG1_X4_PORT_GEN4_WORK_AROUND 253
#define OEM_CONFIG1_MULTI_BANK_ERROR_THRESHOLD 254
#define OEM_CONFIG1_SLOT4_BAND_WIDTH 256
#define OEM_CONFIG1_SLOT5_BAND_WIDTH 257
#define OEM_CONFIG1_SLOT6_BAND_WIDTH 258
#define OEM_CONFIG1_ADAPTIVE_PREFETCH 259
#define OEM_CONFIG1_SSBS_SUPPORT 260
#define OEM_CONFIG1_SUPPORT_BUS_ADJUSTMENT 262
#define OEM_CONFIG1_SET_CUSTOM_DEFAULTS 263
#define OEM_CONFIG1_PAGE_ISOLATION 264
#define OEM_CONFIG1_MEM_2BIT_ERR_CORR_EN 265
#define OEM_CONFIG1_DUP_BOOT_OPTION_POLICY 266
#define OEM_CONFIG1_CE_REPORT_POLICY_EN 269
#define OEM_CONFIG1_SPI_FREQUENCY 270
#define OEM_CONFIG1_STORE_PREFETCH 271
#define OEM_CONFIG1_SCRUB_CE_MASK_INTERRUPT 273
#define OEM_CONFIG1_SMCCC_VERSION_WORK_AROUND 274
#define OEM_CONFIG1_DPC_WORK_AROUND 275
#define OEM_CONFIG1_SRIOV_BUS_RES_WORK_AROUND 276
#define OEM_CONFIG1_UEFI_SHELL_ENABLE 279
#define OEM_CONFIG1_P2P_ENABLE 281

// Same method as for OemConfig. The first check also covers the unnamed bytes 0..80 ahead of it:
// if their total length changed, DmiVendorChange would no longer be at 81.
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, DmiVendorChange, OEM_CONFIG1_DMI_VENDOR_CHANGE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, DataBits, OEM_CONFIG1_DATA_BITS);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, Parity, OEM_CONFIG1_PARITY);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, StopBits, OEM_CONFIG1_STOP_BITS);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, FlowControl, OEM_CONFIG1_FLOW_CONTROL);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, TerminalType, OEM_CONFIG1_TERMINAL_TYPE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, ExtrNicBoot, OEM_CONFIG1_EXTR_NIC_BOOT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, MlxPort0, OEM_CONFIG1_MLX_PORT0);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, MlxPort1, OEM_CONFIG1_MLX_PORT1);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, CdnSupport, OEM_CONFIG1_CDN_SUPPORT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, PfNumConfig1, OEM_CONFIG1_PF_NUM_CONFIG1);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, PfNumConfig2, OEM_CONFIG1_PF_NUM_CONFIG2);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, SmmuWorkAround, OEM_CONFIG1_SMMU_WORK_AROUND);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, CkeProgramming, OEM_CONFIG1_CKE_PROGRAMMING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, CkeIdleTimer, OEM_CONFIG1_CKE_IDLE_TIMER);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, PxeRetry, OEM_CONFIG1_PXE_RETRY);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, LOMDid, OEM_CONFIG1_LOM_DID);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, ProcessorFlexibleRatioOverrideEnable,
                   OEM_CONFIG1_PROCESSOR_FLEXIBLE_RATIO_OVERRIDE_ENABLE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, ProcessorFlexibleRatio, OEM_CONFIG1_PROCESSOR_FLEXIBLE_RATIO);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, TpmClear, OEM_CONFIG1_TPM_CLEAR);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, OemTpmEnable, OEM_CONFIG1_OEM_TPM_ENABLE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, TpmAvailability, OEM_CONFIG1_TPM_AVAILABILITY);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, SktInterleaving, OEM_CONFIG1_SKT_INTERLEAVING);
// Here the width is 2: sizeof of one entry must be 2 and of the table 18. A change of the element
// type to UINT8 fails this check, and would also pull the fields behind it forward by 9 bytes.
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA_1, FuncNum, OEM_CONFIG1_FUNC_NUM);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA_1, TqpNum, OEM_CONFIG1_TQP_NUM);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA_1, BdNum, OEM_CONFIG1_BD_NUM);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA_1, BuffSize, OEM_CONFIG1_BUFF_SIZE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, SpeEn, OEM_CONFIG1_SPE_EN);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, CusFlag, OEM_CONFIG1_CUS_FLAG);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, PciePortPolicy, OEM_CONFIG1_PCIE_PORT_POLICY);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, Type2VersionCustom, OEM_CONFIG1_TYPE2_VERSION_CUSTOM);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, Support40Bit, OEM_CONFIG1_SUPPORT_40BIT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, EnableL2PMU, OEM_CONFIG1_ENABLE_L2_PMU);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, BBUPresent, OEM_CONFIG1_BBU_PRESENT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, RedfishSupport, OEM_CONFIG1_REDFISH_SUPPORT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, NVMeGen4Workaround, OEM_CONFIG1_NVME_GEN4_WORKAROUND);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, SlitTableVersion, OEM_CONFIG1_SLIT_TABLE_VERSION);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, MemoryPreAlloc, OEM_CONFIG1_MEMORY_PRE_ALLOC);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, BBUDisable, OEM_CONFIG1_BBU_DISABLE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, CoreIsolateOnlineFlag, OEM_CONFIG1_CORE_ISOLATE_ONLINE_FLAG);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, CoreIsolateOnlineShow, OEM_CONFIG1_CORE_ISOLATE_ONLINE_SHOW);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, Slot1BandWidth, OEM_CONFIG1_SLOT1_BAND_WIDTH);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, Slot2BandWidth, OEM_CONFIG1_SLOT2_BAND_WIDTH);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, Slot3BandWidth, OEM_CONFIG1_SLOT3_BAND_WIDTH);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, BenchMarkSelection, OEM_CONFIG1_BENCH_MARK_SELECTION);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, SrIovSystemPageSize, OEM_CONFIG1_SRIOV_SYSTEM_PAGE_SIZE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, LoadCustomDefaults, OEM_CONFIG1_LOAD_CUSTOM_DEFAULTS);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, CertificateWarningTime, OEM_CONFIG1_CERTIFICATE_WARNING_TIME);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, SpdDataRepair, OEM_CONFIG1_SPD_DATA_REPAIR);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, TpmAcpiFormat, OEM_CONFIG1_TPM_ACPI_FORMAT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, IPv6DuidType, OEM_CONFIG1_IPV6_DUID_TYPE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, Type4SocketName, OEM_CONFIG1_TYPE4_SOCKET_NAME);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, Support44Bit, OEM_CONFIG1_SUPPORT_44BIT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, HaltOnMemoryError, OEM_CONFIG1_HALT_ON_MEMORY_ERROR);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, CustomizedFeatures, OEM_CONFIG1_CUSTOMIZED_FEATURES);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, IPv4PXESupport, OEM_CONFIG1_IPV4_PXE_SUPPORT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, IPv6PXESupport, OEM_CONFIG1_IPV6_PXE_SUPPORT);
OEM_SETUP_ARRAY_AT(OEM_CONFIG_DATA_1, PcieSlotPxeControl, OEM_CONFIG1_PCIE_SLOT_PXE_CONTROL);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, UsbControllerEnable, OEM_CONFIG1_USB_CONTROLLER_ENABLE);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, ExtrPXE1setting, OEM_CONFIG1_EXTR_PXE1_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, ExtrPXE4setting, OEM_CONFIG1_EXTR_PXE4_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, ExtrPXE5setting, OEM_CONFIG1_EXTR_PXE5_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, ExtrPXE6setting, OEM_CONFIG1_EXTR_PXE6_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, ExtrPXE7setting, OEM_CONFIG1_EXTR_PXE7_SETTING);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, X8MisCorrEn, OEM_CONFIG1_X8_MIS_CORR_EN);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, PowerOnTime, OEM_CONFIG1_POWER_ON_TIME);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, DimmTime, OEM_CONFIG1_DIMM_TIME);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, ExmbistSupport, OEM_CONFIG1_EXMBIST_SUPPORT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, PxeTimeoutRetryControl,
                   OEM_CONFIG1_PXE_TIMEOUT_RETRY_CONTROL);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, X4PortGen4WorkAround, OEM_CONFIG1_X4_PORT_GEN4_WORK_AROUND);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, MultiBankErrorThreshold,
                   OEM_CONFIG1_MULTI_BANK_ERROR_THRESHOLD);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, Slot4BandWidth, OEM_CONFIG1_SLOT4_BAND_WIDTH);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, Slot5BandWidth, OEM_CONFIG1_SLOT5_BAND_WIDTH);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, Slot6BandWidth, OEM_CONFIG1_SLOT6_BAND_WIDTH);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, AdaptivePrefetch, OEM_CONFIG1_ADAPTIVE_PREFETCH);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, SsbsSupport, OEM_CONFIG1_SSBS_SUPPORT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, SupportBusAdjustment, OEM_CONFIG1_SUPPORT_BUS_ADJUSTMENT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, SetCustomDefaults, OEM_CONFIG1_SET_CUSTOM_DEFAULTS);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, PageIsolation, OEM_CONFIG1_PAGE_ISOLATION);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, Mem2BitErrCorrEn, OEM_CONFIG1_MEM_2BIT_ERR_CORR_EN);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, DupBootOptionPolicy, OEM_CONFIG1_DUP_BOOT_OPTION_POLICY);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, CeReportPolicyEn, OEM_CONFIG1_CE_REPORT_POLICY_EN);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, SPIFrequency, OEM_CONFIG1_SPI_FREQUENCY);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, StorePrefetch, OEM_CONFIG1_STORE_PREFETCH);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, ScrubCEMaskInterrupt, OEM_CONFIG1_SCRUB_CE_MASK_INTERRUPT);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, SmcccVersionWorkAround,
                   OEM_CONFIG1_SMCCC_VERSION_WORK_AROUND);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, DPCWorkAround, OEM_CONFIG1_DPC_WORK_AROUND);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, SriovBusResWorkAround, OEM_CONFIG1_SRIOV_BUS_RES_WORK_AROUND);
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, UefiShellEnable, OEM_CONFIG1_UEFI_SHELL_ENABLE);
// The last named field. The 742 bytes after it are covered by the size check at the end of the
// header, not by a check in this list.
OEM_SETUP_FIELD_AT(OEM_CONFIG_DATA_1, P2PEnable, OEM_CONFIG1_P2P_ENABLE);

// Setup. The setup UI owns the record; only the bytes named here are
// shared with the drivers.
typedef struct {
  // Property of the setup UI, like the other reserved runs of this record. A driver must carry
  // these bytes through unchanged when it writes the variable, or it alters settings it does not
  // know.
  UINT8 Reserved0[85];                          // 0..84
  UINT8 BootLan;                                // 85
  UINT8 Reserved86;                             // 86
  // The three p's are repeated in the offset constant and its check; change them together or the
  // build stops.
  UINT8 UsbMassStorageSuppport;                 // 87
  UINT8 Reserved88;                             // 88
  // Any non-zero value selects form 1, so compare with 0, not with 1.
  UINT8 RegistryVersionForm;                    // 89: non-zero: registry version query form 1
  // The encodings of this byte and the next differ: 1 means two x4 links here but two x8 links in
  // Quilan8Config, so one decoding routine cannot serve both.
  UINT8 Quilan6Config;                          // 90: 0 one x8 link, 1 two x4 links
  UINT8 Quilan8Config;                          // 91: 0 x16, 1 two x8, 2 four x4
  UINT8 NicMode;                                // 92
  // The test is for 0: any other value leaves the BMC-facing drivers on.
  UINT8 BmcEnable;                              // 93: 0 turns the BMC-facing drivers off
  // 94 + 116 = 210, the size of the variable. If the setup UI's record grows or shrinks, this
  // length and SETUP_VARIABLE_SIZE have to change together.
  UINT8 Reserved94[116];                        // 94..209
} SETUP_VAR_DATA;

#define SETUP_VAR_BOOT_LAN 85
#define SETUP_VAR_USB_MASS_STORAGE_SUPPPORT 87
#define SETUP_VAR_REGISTRY_VERSION_FORM 89
#define SETUP_VAR_QUILAN6_CONFIG 90
#define SETUP_VAR_QUILAN8_CONFIG 91
#define SETUP_VAR_NIC_MODE 92
#define SETUP_VAR_BMC_ENABLE 93

// Placing BootLan at 85 also proves the length of the unnamed run before it. These checks compare
// the record with the constants of this header; they cannot notice a change on the setup UI's
// side.
OEM_SETUP_FIELD_AT(SETUP_VAR_DATA, BootLan, SETUP_VAR_BOOT_LAN);
OEM_SETUP_FIELD_AT(SETUP_VAR_DATA, UsbMassStorageSuppport, SETUP_VAR_USB_MASS_STORAGE_SUPPPORT);
OEM_SETUP_FIELD_AT(SETUP_VAR_DATA, RegistryVersionForm, SETUP_VAR_REGISTRY_VERSION_FORM);
OEM_SETUP_FIELD_AT(SETUP_VAR_DATA, Quilan6Config, SETUP_VAR_QUILAN6_CONFIG);
OEM_SETUP_FIELD_AT(SETUP_VAR_DATA, Quilan8Config, SETUP_VAR_QUILAN8_CONFIG);
OEM_SETUP_FIELD_AT(SETUP_VAR_DATA, NicMode, SETUP_VAR_NIC_MODE);
OEM_SETUP_FIELD_AT(SETUP_VAR_DATA, BmcEnable, SETUP_VAR_BMC_ENABLE);

// BootTypeOrder: the four boot-option groups in boot order (0 hard disk,
// 1 CD/DVD, 2 PXE, 3 others).
typedef struct {
  // The position is the rank and the value is the group: 2, 0, 1, 3 puts PXE first, then hard
  // disk, CD/DVD and others, stored as the bytes 02 00 00 00 01 00 03 00. To find a group's rank,
  // search for its number instead of indexing with it.
  UINT16 BootTypeOrder[4];  // 0..7
} BOOT_TYPE_ORDER_DATA;

// The name doubles because the prefix names the variable and the rest its field of the same name.
// The offset is 0; rank n lies at 2n.
#define BOOT_TYPE_ORDER_BOOT_TYPE_ORDER 0
#define BOOT_TYPE_ORDER_BOOT_TYPE_ORDER_WIDTH 2
#define BOOT_TYPE_ORDER_BOOT_TYPE_ORDER_COUNT 4

OEM_SETUP_ARRAY_AT(BOOT_TYPE_ORDER_DATA, BootTypeOrder, BOOT_TYPE_ORDER_BOOT_TYPE_ORDER);

// SecureBoot (EFI global variable GUID).
typedef struct {
  // Having the single byte in a record of its own lets this variable be checked for offset and
  // size in the same way as the larger ones.
  UINT8 SecureBoot;  // 0
} SECURE_BOOT_SETTING_DATA;

#define SECURE_BOOT_SETTING_SECURE_BOOT 0

OEM_SETUP_FIELD_AT(SECURE_BOOT_SETTING_DATA, SecureBoot, SECURE_BOOT_SETTING_SECURE_BOOT);

// OemOsConfig.
typedef struct {
  UINT8 KaslrSupport;  // 0
} OEM_OS_CONFIG_DATA;

#define OEM_OS_CONFIG_KASLR_SUPPORT 0

OEM_SETUP_FIELD_AT(OEM_OS_CONFIG_DATA, KaslrSupport, OEM_OS_CONFIG_KASLR_SUPPORT);

// TeeConfig.
typedef struct {
  // Unnamed, which is why TeeSupport is at 1 and not at the start of the variable.
  UINT8 Reserved0;       // 0
  UINT8 TeeSupport;      // 1
  UINT8 TeeMemSize;      // 2
  // 3 + 29 = 32 closes the record; a new field would be taken from the front of this run.
  UINT8 Reserved3[29];   // 3..31
} TEE_CONFIG_DATA;

#define TEE_CONFIG_TEE_SUPPORT 1
#define TEE_CONFIG_TEE_MEM_SIZE 2

OEM_SETUP_FIELD_AT(TEE_CONFIG_DATA, TeeSupport, TEE_CONFIG_TEE_SUPPORT);
OEM_SETUP_FIELD_AT(TEE_CONFIG_DATA, TeeMemSize, TEE_CONFIG_TEE_MEM_SIZE);

// SysPd. The system password service owns the record; the password
// history salt is taken from the UINT16 words at 0..15 and 53..68, and a
// non-zero byte 110 asks for the system password before a boot.
typedef struct {
  // Not free space: it covers the salt words and the password-request byte, which is
  // Reserved0[110]. Salt byte j is the low byte of the sum of the words at 2j and 53 + 2j, so byte
  // 7 uses 14..15 and 67..68; words 0x12FF and 0x0102 add up to 0x1401 and give 0x01. Changing
  // these words changes the salt, after which passwords recorded in the history under the old salt
  // no longer match. The words from 53 on are misaligned.
  UINT8 Reserved0[112];     // 0..111
  // One byte, so at most 255. It lies outside both runs of salt words, so changing it leaves the
  // password history usable.
  UINT8 PasswordValidDays;  // 112
  // 113 + 8 = 121, the size of the variable.
  UINT8 Reserved113[8];     // 113..120
} SYS_PD_DATA;

// The one offset constant of this record; the salt words and byte 110 are described in the comment
// above the record but have none.
#define SYS_PD_PASSWORD_VALID_DAYS 112

OEM_SETUP_FIELD_AT(SYS_PD_DATA, PasswordValidDays, SYS_PD_PASSWORD_VALID_DAYS);

#pragma pack()

#undef OEM_SETUP_FIELD_AT
#undef OEM_SETUP_ARRAY_AT

// The size checks close the gap left by the offset checks: reserved bytes after the last named
// field, such as Reserved1022 here. They also confirm the packing, since a record with UINT32
// members under natural alignment has a size divisible by 4, which 1023 is not.
static_assert(sizeof(OEM_CONFIG_DATA) == OEM_CONFIG_SIZE);
// This is the check that guards the 742-byte tail: a field added at its front without shortening
// the run would make the record larger than 1024 and fail here, although the offset checks would
// still pass.
static_assert(sizeof(OEM_CONFIG_DATA_1) == OEM_CONFIG1_SIZE);
// 210 is even and the record holds nothing but single bytes, so packing plays no part here; the
// check guards the tail after BmcEnable.
static_assert(sizeof(SETUP_VAR_DATA) == SETUP_VARIABLE_SIZE);
static_assert(sizeof(BOOT_TYPE_ORDER_DATA) == BOOT_TYPE_ORDER_SIZE);
static_assert(sizeof(SECURE_BOOT_SETTING_DATA) == SECURE_BOOT_SETTING_SIZE);
static_assert(sizeof(OEM_OS_CONFIG_DATA) == OEM_OS_CONFIG_SIZE);
static_assert(sizeof(TEE_CONFIG_DATA) == TEE_CONFIG_SIZE);
// Guards the 8 bytes after PasswordValidDays, which have no named field behind them.
static_assert(sizeof(SYS_PD_DATA) == SYS_PD_SIZE);
