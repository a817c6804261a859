// The built-in defaults images of OemConfig and OemConfig1.
//
// Each image is a table of runs of equal elements, one run or more per
// field that has a built-in default (a default of 0 is a run too); every
// byte outside a run has no default and is 0 in the image. The
// board-dependent bytes are not in the tables: they are read from the boot
// configuration block and the CPLD at each fill. The Init forms write the
// whole image; the Apply forms write only the bytes that have a default.

#include <Uefi.h>

#include <Library/BaseMemoryLib.h>
#include <Library/BootConfigBlockLib.h>
#include <Library/PlatformSupport/CpldAccess.h>
#include <Library/PlatformSupport/OemSetupReader.h>
#include <OemSetupVariables.h>

namespace {

// Count elements of Width bytes (1, 2 or 4, little-endian) from Offset, each
// holding Value.
struct OEM_DEFAULT_RUN {
  UINT16 Offset;
  UINT8 Width;
  UINT8 Count;
  UINT32 Value;
};

constexpr UINT16 mOneNumaEnableOffset = OEM_CONFIG_ONE_NUMA_ENABLE;

constexpr OEM_DEFAULT_RUN mOemConfigDefaults[] = {
    {OEM_CONFIG_DDR_DEBUG_LEVEL, 1, 1, 1},
    {OEM_CONFIG_DDR_REFRESH_SUPPORT, 1, 1, 1},
    {5, 1, 1, 2},       // (no attribute)
    {OEM_CONFIG_RMT_PATTERN_LENGTH, 4, 1, 1},
    {OEM_CONFIG_NUMA_EN, 1, 1, 1},
    {OEM_CONFIG_VO_MEM_TEST, 1, 1, 1},
    {OEM_CONFIG_WARM_BOOT_FAST_SUPPORT, 1, 1, 1},
    {OEM_CONFIG_CHANNEL_INTERLEAVING, 1, 1, 1},
    {OEM_CONFIG_CHANNEL_INTERLEAVING_3WAY, 1, 1, 1},
    {OEM_CONFIG_RANK_INTERLEAVING, 1, 1, 4},
    {20, 1, 1, 2},      // (no attribute)
    {OEM_CONFIG_BMC_WDT_TIMEOUT, 1, 1, 15},
    {OEM_CONFIG_BMC_WDT_ACTION, 1, 1, 1},
    {OEM_CONFIG_OSWDT_TIMEOUT, 1, 1, 5},
    {OEM_CONFIG_OSWDT_ACTION, 1, 1, 1},
    {OEM_CONFIG_PCIE_SRIOV_SUPPORT, 1, 1, 1},
    {OEM_CONFIG_ENABLE_GOP, 1, 1, 1},
    {OEM_CONFIG_EN_RAS_SUPPORT, 1, 1, 1},
    {OEM_CONFIG_EN_POISON, 1, 1, 1},
    {163, 1, 1, 2},     // (no attribute)
    {OEM_CONFIG_PATROL_SCRUB, 1, 1, 1},
    {OEM_CONFIG_PATROL_SCRUB_DURATION, 1, 1, 24},
    {OEM_CONFIG_DEMAND_SCRUB_MODE, 1, 1, 1},
    {OEM_CONFIG_CORRECT_ERROR_THRESHOLD, 4, 1, 6000},
    {OEM_CONFIG_FUNNEL_PERIOD, 1, 1, 1},
    {176, 1, 1, 1},     // (no attribute)
    {OEM_CONFIG_HOT_PLUG, 1, 1, 1},
    {OEM_CONFIG_ENABLE_SPCR, 1, 1, 1},
    {OEM_CONFIG_PCIE_PORT_DRESK, 1, 80, 1},
    {OEM_CONFIG_PCIE_LINK_SPEED_PORT_DRESK, 1, 80, 4},
    // PcieLinkDeEmphasisPortDresk: 0 each, but element 40 (byte 489) is 1.
    {OEM_CONFIG_PCIE_LINK_DE_EMPHASIS_PORT_DRESK, 1, 40, 0},
    {489, 1, 1, 1},
    {490, 1, 39, 0},
    {OEM_CONFIG_PCIE_MAX_PAYLOAD_SIZE_PORT_DRESK, 1, 80, 1},
    {OEM_CONFIG_PXE1_SETTING, 1, 8, 1},  // PXE1setting .. PXE8setting
    {937, 1, 1, 2},     // (no attribute)
    {OEM_CONFIG_CACHE_MODE, 1, 1, 1},
    {OEM_CONFIG_SYS_DBG_LEVEL, 1, 1, 1},
    {OEM_CONFIG_CPU_PREFETCH_CONFIG, 1, 1, 1},
    {OEM_CONFIG_STREAM_WRITE, 1, 1, 4},
    {OEM_CONFIG_STREAM_WRITE_VALUE, 1, 1, 1},
    {OEM_CONFIG_KNA_SPEC_CONFIG, 1, 1, 1},
    {OEM_CONFIG_POWER_POLICY, 1, 1, 1},
    {OEM_CONFIG_EN_FDM_SUPPORT, 1, 1, 1},
    {OEM_CONFIG_MEMORY_INIT_TYPE, 1, 1, 1},
    {OEM_CONFIG_PXE9_SETTING, 1, 1, 1},
    {OEM_CONFIG_CR_ENABLE, 1, 1, 1},
    {OEM_CONFIG_COLD_BOOT_FAST_SUPPORT, 1, 1, 1},
    {OEM_CONFIG_KX_BOOT, 1, 1, 1},
};

// OemConfig1 bytes filled from the board.
constexpr UINT16 mProcessorFlexibleRatioOffset = OEM_CONFIG1_PROCESSOR_FLEXIBLE_RATIO;
constexpr UINT16 mBbuPresentOffset = OEM_CONFIG1_BBU_PRESENT;
constexpr UINT16 mCpuKindCopyOffset = 250;
constexpr UINT16 mCpldBoardOptionOffset = 268;

constexpr OEM_DEFAULT_RUN mOemConfig1Defaults[] = {
    {0, 1, 1, 255},      // (no attribute)
    {OEM_CONFIG1_DATA_BITS, 1, 1, 8},
    {OEM_CONFIG1_PARITY, 1, 1, 1},
    {OEM_CONFIG1_STOP_BITS, 1, 1, 1},
    {OEM_CONFIG1_EXTR_NIC_BOOT, 1, 1, 1},
    {OEM_CONFIG1_CDN_SUPPORT, 1, 1, 1},
    {OEM_CONFIG1_PF_NUM_CONFIG1, 1, 1, 6},
    {OEM_CONFIG1_PF_NUM_CONFIG2, 1, 1, 4},
    {OEM_CONFIG1_CKE_IDLE_TIMER, 2, 1, 20},
    {OEM_CONFIG1_PXE_RETRY, 1, 1, 99},
    {OEM_CONFIG1_BD_NUM, 2, 9, 1024},
    {OEM_CONFIG1_BUFF_SIZE, 2, 9, 2048},
    {OEM_CONFIG1_TYPE2_VERSION_CUSTOM, 1, 1, 1},
    {OEM_CONFIG1_REDFISH_SUPPORT, 1, 1, 1},
    {OEM_CONFIG1_SLIT_TABLE_VERSION, 1, 1, 1},
    {OEM_CONFIG1_CERTIFICATE_WARNING_TIME, 1, 1, OEM_CONFIG1_CERTIFICATE_WARNING_TIME_DEFAULT},
    {OEM_CONFIG1_SPD_DATA_REPAIR, 1, 1, 1},
    {OEM_CONFIG1_IPV6_DUID_TYPE, 2, 1, 4},
    {OEM_CONFIG1_IPV4_PXE_SUPPORT, 1, 1, 1},
    {OEM_CONFIG1_PCIE_SLOT_PXE_CONTROL, 1, 8, 1},
    {OEM_CONFIG1_USB_CONTROLLER_ENABLE, 1, 1, 1},
    {OEM_CONFIG1_EXTR_PXE1_SETTING, 1, 1, 1},
    {OEM_CONFIG1_POWER_ON_TIME, 2, 1, 10},
    {OEM_CONFIG1_DIMM_TIME, 2, 1, 10},
    {OEM_CONFIG1_MULTI_BANK_ERROR_THRESHOLD, 2, 1, 65535},
    {OEM_CONFIG1_SSBS_SUPPORT, 1, 1, 1},
    {OEM_CONFIG1_SUPPORT_BUS_ADJUSTMENT, 1, 1, 1},
    {OEM_CONFIG1_MEM_2BIT_ERR_CORR_EN, 1, 1, 1},
    {267, 1, 1, 1},      // (no attribute)
    {OEM_CONFIG1_SPI_FREQUENCY, 1, 1, 10},
    {OEM_CONFIG1_DPC_WORK_AROUND, 1, 1, 1},
    {OEM_CONFIG1_UEFI_SHELL_ENABLE, 1, 1, 1},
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

VOID ApplyOemConfig1Common(IN OUT UINT8 *Image) {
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

VOID EFIAPI ApplyOemConfigDefault(IN OUT OEM_CONFIG_DATA *Buffer) {
  UINT8 *Image = (UINT8 *)Buffer;
  ApplyRuns(Image, mOemConfigDefaults);
  UINT32 CpuKind = BootConfigRead(BootConfigCpuKind);
  Image[mOneNumaEnableOffset] =
      (CpuKind == BOOT_CONFIG_CPU_KIND_1 || CpuKind == BOOT_CONFIG_CPU_KIND_4) ? 1 : 0;
}

VOID EFIAPI ApplyOemConfig1Default(IN OUT OEM_CONFIG_DATA_1 *Buffer) {
  ApplyOemConfig1Common((UINT8 *)Buffer);
}

VOID EFIAPI InitOemConfigDefault(OUT OEM_CONFIG_DATA *Buffer) {
  ZeroMem(Buffer, OEM_CONFIG_SIZE);
  ApplyOemConfigDefault(Buffer);
}

VOID EFIAPI InitOemConfig1Default(OUT OEM_CONFIG_DATA_1 *Buffer) {
  ZeroMem(Buffer, OEM_CONFIG1_SIZE);
  ApplyOemConfig1Default(Buffer);
}

VOID EFIAPI InitOemConfig1DefaultForBackup(OUT OEM_CONFIG_DATA_1 *Buffer) {
  InitOemConfig1Default(Buffer);
  ApplyRuns((UINT8 *)Buffer, mOemConfig1BackupChanges);
}
