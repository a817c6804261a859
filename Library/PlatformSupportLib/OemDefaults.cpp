// The built-in defaults images of OemConfig and OemConfig1.
//
// Each image is a table of runs of equal elements; every byte outside a run
// is 0. The board-dependent bytes are not in the tables: they are read from
// the boot configuration block and the CPLD at each fill.

#include <Uefi.h>

#include <Library/BaseMemoryLib.h>
#include <Library/BoardAccessLib.h>
#include <Library/PlatformSupport/CpldAccess.h>
#include <Library/PlatformSupport/OemSetupReader.h>

namespace {

// Count elements of Width bytes (1, 2 or 4, little-endian) from Offset, each
// holding Value.
struct OEM_DEFAULT_RUN {
  UINT16 Offset;
  UINT8 Width;
  UINT8 Count;
  UINT32 Value;
};

// OemConfig byte 960 (OneNumaEnable).
constexpr UINT16 mOneNumaEnableOffset = 960;

constexpr OEM_DEFAULT_RUN mOemConfigDefaults[] = {
    {0, 1, 1, 1},       // DdrDebugLevel
    {2, 1, 1, 1},       // DdrRefreshSupport
    {5, 1, 1, 2},       // (no attribute)
    {6, 4, 1, 1},       // rmtPatternLength
    {13, 1, 1, 1},      // NumaEn
    {14, 1, 1, 1},      // VoMemTest
    {15, 1, 1, 1},      // WarmBootFastSupport
    {17, 1, 1, 1},      // ChannelInterleaving
    {18, 1, 1, 1},      // ChannelInterleaving_3Way
    {19, 1, 1, 4},      // RankInterleaving
    {20, 1, 1, 2},      // (no attribute)
    {23, 1, 1, 15},     // BmcWdtTimeout
    {24, 1, 1, 1},      // BmcWdtAction
    {26, 1, 1, 5},      // OSWdtTimeout
    {27, 1, 1, 1},      // OSWdtAction
    {28, 1, 1, 1},      // PcieSRIOVSupport
    {160, 1, 1, 1},     // EnableGOP
    {161, 1, 1, 1},     // EnRasSupport
    {162, 1, 1, 1},     // EnPoison
    {163, 1, 1, 2},     // (no attribute)
    {164, 1, 1, 1},     // PatrolScrub
    {165, 1, 1, 24},    // PatrolScrubDuration
    {166, 1, 1, 1},     // DemandScrubMode
    {167, 4, 1, 6000},  // CorrectErrorThreshold
    {173, 1, 1, 1},     // FunnelPeriod
    {176, 1, 1, 1},     // (no attribute)
    {178, 1, 1, 1},     // HotPlug
    {181, 1, 1, 1},     // EnableSpcr
    {289, 1, 80, 1},    // PciePortDresk[80]
    {369, 1, 80, 4},    // PcieLinkSpeedPortDresk[80]
    {489, 1, 1, 1},     // PcieLinkDeEmphasisPortDresk[40]; the other 79 are 0
    {529, 1, 80, 1},    // PcieMaxPayloadSizePortDresk[80]
    {929, 1, 8, 1},     // PXE1setting .. PXE8setting
    {937, 1, 1, 2},     // (no attribute)
    {938, 1, 1, 1},     // CacheMode
    {940, 1, 1, 1},     // SysDbgLevel
    {942, 1, 1, 1},     // CpuPrefetchConfig
    {945, 1, 1, 4},     // StreamWrite
    {946, 1, 1, 1},     // StreamWriteValue
    {947, 1, 1, 1},     // KNASpecConfig
    {954, 1, 1, 1},     // PowerPolicy
    {961, 1, 1, 1},     // EnFdmSupport
    {963, 1, 1, 1},     // MemoryInitType
    {966, 1, 1, 1},     // PXE9setting
    {967, 1, 1, 1},     // CREnable
    {970, 1, 1, 1},     // ColdBootFastSupport
    {972, 1, 1, 1},     // KXBoot
};

// OemConfig1 bytes filled from the board.
constexpr UINT16 mProcessorFlexibleRatioOffset = 104;
constexpr UINT16 mBbuPresentOffset = 203;
constexpr UINT16 mCpuKindCopyOffset = 250;
constexpr UINT16 mCpldBoardOptionOffset = 268;

constexpr OEM_DEFAULT_RUN mOemConfig1Defaults[] = {
    {0, 1, 1, 255},      // (no attribute)
    {82, 1, 1, 8},       // DataBits
    {83, 1, 1, 1},       // Parity
    {84, 1, 1, 1},       // StopBits
    {87, 1, 1, 1},       // ExtrNicBoot
    {90, 1, 1, 1},       // CdnSupport
    {91, 1, 1, 6},       // PfNumConfig1
    {92, 1, 1, 4},       // PfNumConfig2
    {98, 2, 1, 20},      // CkeIdleTimer
    {100, 1, 1, 99},     // PxeRetry
    {161, 2, 9, 1024},   // BdNum[9]
    {179, 2, 9, 2048},   // BuffSize[9]
    {200, 1, 1, 1},      // Type2VersionCustom
    {204, 1, 1, 1},      // RedfishSupport
    {206, 1, 1, 1},      // SlitTableVersion
    {218, 1, 1, 90},     // CertificateWarningTime
    {220, 1, 1, 1},      // SpdDataRepair
    {222, 2, 1, 4},      // IPv6DuidType
    {229, 1, 1, 1},      // IPv4PXESupport
    {231, 1, 8, 1},      // PcieSlotPxeControl[8]
    {239, 1, 1, 1},      // UsbControllerEnable
    {240, 1, 1, 1},      // ExtrPXE1setting
    {246, 2, 1, 10},     // PowerOnTime
    {248, 2, 1, 10},     // DimmTime
    {254, 2, 1, 65535},  // MultiBankErrorThreshold
    {260, 1, 1, 1},      // SsbsSupport
    {262, 1, 1, 1},      // SupportBusAdjustment
    {265, 1, 1, 1},      // Mem2BitErrCorrEn
    {267, 1, 1, 1},      // (no attribute)
    {270, 1, 1, 10},     // SPIFrequency
    {275, 1, 1, 1},      // DPCWorkAround
    {279, 1, 1, 1},      // UefiShellEnable
};

// Where the memory backup driver's older OemConfig1 image differs, applied
// over mOemConfig1Defaults.
constexpr OEM_DEFAULT_RUN mOemConfig1BackupChanges[] = {
    {91, 1, 1, 4},   // PfNumConfig1
    {100, 1, 1, 1},  // PxeRetry
    {200, 1, 1, 0},  // Type2VersionCustom
    {279, 1, 1, 0},  // UefiShellEnable
};

// TRUE when every run fits in a record of RecordSize bytes, its value fits
// its width, and no byte is claimed twice, neither by two runs nor by a run
// and one of the board bytes.
template <UINTN RunCount>
consteval BOOLEAN RunsAreSound(const OEM_DEFAULT_RUN (&Runs)[RunCount], UINTN RecordSize,
                               const UINT16 *BoardBytes = NULL, UINTN BoardCount = 0) {
  BOOLEAN Claimed[OEM_SETUP_READ_BUFFER_SIZE] = {};
  if (RecordSize > OEM_SETUP_READ_BUFFER_SIZE) {
    return FALSE;
  }
  for (UINTN Board = 0; Board < BoardCount; Board++) {
    UINT16 Offset = BoardBytes[Board];
    if (Offset >= RecordSize || Claimed[Offset]) {
      return FALSE;
    }
    Claimed[Offset] = TRUE;
  }
  for (const OEM_DEFAULT_RUN &Run : Runs) {
    if ((Run.Width != 1 && Run.Width != 2 && Run.Width != 4) || Run.Count == 0 ||
        (Run.Width < 4 && Run.Value >= (1U << (8 * Run.Width))) ||
        (UINTN)Run.Offset + (UINTN)Run.Width * Run.Count > RecordSize) {
      return FALSE;
    }
    for (UINTN Index = 0; Index < (UINTN)Run.Width * Run.Count; Index++) {
      if (Claimed[Run.Offset + Index]) {
        return FALSE;
      }
      Claimed[Run.Offset + Index] = TRUE;
    }
  }
  return TRUE;
}

constexpr UINT16 mOemConfigBoardBytes[] = {mOneNumaEnableOffset};
constexpr UINT16 mOemConfig1BoardBytes[] = {mProcessorFlexibleRatioOffset, mBbuPresentOffset,
                                            mCpuKindCopyOffset, mCpldBoardOptionOffset};

static_assert(RunsAreSound(mOemConfigDefaults, OEM_CONFIG_SIZE, mOemConfigBoardBytes,
                           ARRAY_SIZE(mOemConfigBoardBytes)));
static_assert(RunsAreSound(mOemConfig1Defaults, OEM_CONFIG1_SIZE, mOemConfig1BoardBytes,
                           ARRAY_SIZE(mOemConfig1BoardBytes)));
// The changes replace bytes of the common image; they only need to lie in
// the record and be distinct from each other.
static_assert(RunsAreSound(mOemConfig1BackupChanges, OEM_CONFIG1_SIZE));

template <UINTN RunCount>
VOID ApplyRuns(OUT UINT8 *Image, IN const OEM_DEFAULT_RUN (&Runs)[RunCount]) {
  for (const OEM_DEFAULT_RUN &Run : Runs) {
    UINT8 *Element = Image + Run.Offset;
    for (UINTN Index = 0; Index < Run.Count; Index++) {
      for (UINTN Byte = 0; Byte < Run.Width; Byte++) {
        *Element++ = (UINT8)(Run.Value >> (8 * Byte));
      }
    }
  }
}

VOID FillOemConfig1Common(OUT UINT8 *Image) {
  ZeroMem(Image, OEM_CONFIG1_SIZE);
  ApplyRuns(Image, mOemConfig1Defaults);
  Image[mProcessorFlexibleRatioOffset] =
      (UINT8)BOOT_CONFIG_MAX_RATIO(BootConfigRead(BootConfigCpuFrequencyCode));
  Image[mBbuPresentOffset] =
      BootConfigRead(BootConfigBatteryBackup) == BOOT_CONFIG_BATTERY_BACKUP_SUPPORTED ? 1 : 0;
  Image[mCpuKindCopyOffset] = (UINT8)BootConfigRead(BootConfigCpuKind);
  Image[mCpldBoardOptionOffset] =
      (CpldReadReg(CPLD_REG_BOARD_OPTIONS) & CPLD_BOARD_OPTION_BIT1) != 0 ? 1 : 0;
}

}  // namespace

VOID EFIAPI InitOemConfigDefault(OUT OEM_CONFIG_DATA *Buffer) {
  UINT8 *Image = (UINT8 *)Buffer;
  ZeroMem(Image, OEM_CONFIG_SIZE);
  ApplyRuns(Image, mOemConfigDefaults);
  UINT32 CpuKind = BootConfigRead(BootConfigCpuKind);
  Image[mOneNumaEnableOffset] =
      (CpuKind == BOOT_CONFIG_CPU_KIND_1 || CpuKind == BOOT_CONFIG_CPU_KIND_4) ? 1 : 0;
}

VOID EFIAPI InitOemConfig1Default(OUT OEM_CONFIG_DATA_1 *Buffer) {
  FillOemConfig1Common((UINT8 *)Buffer);
}

VOID EFIAPI InitOemConfig1DefaultForBackup(OUT OEM_CONFIG_DATA_1 *Buffer) {
  UINT8 *Image = (UINT8 *)Buffer;
  FillOemConfig1Common(Image);
  ApplyRuns(Image, mOemConfig1BackupChanges);
}
