// The newer generation's microcontroller firmware: the download of the
// calibration or the adaptation image, and the check after a calibration
// time-out that repairs a correctable SRAM error by reloading.

#include <Uefi.h>

#include "BrakSerdes.h"
#include "SerdesFirmwareImages.h"
#include "SerdesMacroAccess.h"

namespace {

// A partial reload rewrites the words below the calibration interface
// area; SRAM errors at or above its first address cannot be repaired.
constexpr UINT32 mPartialWords = 0x3F62;
constexpr UINT16 mApiAreaAddress = 0xFEC6;
constexpr UINT16 mCellTestPattern = 0xA5A5;

}  // namespace

VOID EFIAPI brak_serdes_fw_download(IN UINT32 Socket, IN UINT32 Macro, IN UINT32 Partial, IN UINT32 Adapt) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return;
  }
  SerdesFirmwareWrite(M, Adapt != 0 ? gBrakAdaptationImage : gBrakCalibrationImage,
                      Partial != 0 ? mPartialWords : SERDES_FIRMWARE_IMAGE_WORDS);
  SerdesFirmwareStart(M);
  EfiSerialPortPrint("Macro %d Download Firmware Success!!\n", Macro);
}

UINT32 EFIAPI brak_serdes_rom_sram_check(IN UINT32 Socket, IN UINT32 Macro) {
  SERDES_MACRO M;
  if (!SerdesMacroOf(Socket, Macro, &M)) {
    return 2;
  }
  if (M.IsSet(mSerdesErrorStatus, mSerdesRomParityBit)) {
    EfiSerialPortPrint("FATAL: ROM parity error detect, please change device!\n");
    return 2;
  }
  if (!M.IsSet(mSerdesErrorStatus, mSerdesSramEccBit)) {
    return 0;
  }
  M.Run(FALSE);
  UINT16 Address = M.R(mSerdesErrorAddress);
  if (Address >= mApiAreaAddress) {
    EfiSerialPortPrint("ERROR: SRAM 2bit ECC error detect on API address, errAddr is 0x%x!\n", Address);
    return 2;
  }
  // Slice registers sit at even indices: an odd address is tested in the
  // register that holds it.
  UINT32 Cell = (mSerdesRamBase + Address) & ~1U;
  M.SetR(Cell, mCellTestPattern);
  if (M.R(Cell) != mCellTestPattern) {
    EfiSerialPortPrint("FATAL: SRAM 2bit ECC error detect and can't recover, errAddr is 0x%x!\n", Address);
    return 2;
  }
  brak_serdes_fw_download(Socket, Macro, 1, 0);
  EfiSerialPortPrint("SRAM 2bit ECC error detect and FW have been reload!\n");
  M.Run(TRUE);
  return 0;
}
