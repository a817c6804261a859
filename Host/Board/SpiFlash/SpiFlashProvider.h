// The platform's SPI flash protocol in a DXE core: ZEMA_SPI_FLASH_PROTOCOL
// on a new handle (installer: the core), over the boot's flash image, so
// what it writes stays in the flash array for later boots.
//
//   Erase (Offset, Length)          sets the range to 0xFF
//   Write (Offset, Buffer, Length)  leaves the bytes in place, erased or not
//   Read  (Offset, Buffer, Length)  copies the range out
//
// A range past the end of the part, a NULL buffer with a length or a
// foreign This is EFI_INVALID_PARAMETER and changes nothing; the first two
// are also recorded as a kDevice fault (firmware should never ask). A
// length of 0 succeeds and does nothing. A failure the board sets
// (SpiFlashFaults) answers a call with its status before it acts.
//
// Virtual time, roughly a serial NOR part's: an erase costs 150 ms per
// 64 KiB block or part of one, a write 2.5 us a byte, a read 50 ns a byte.
// Every call is kept (Calls, Transcript) and counted.
//
// The provider must go before the core it installed into.

#pragma once

#include <Protocol/ZemaSpiFlash.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Host/Board/SpiFlash/SpiFlashFaults.h"
#include "Host/DxeCore/DxeCore.h"

namespace host {
class FlashImage;
}

namespace host::board {

class SpiFlashProvider {
 public:
  static constexpr uint64_t kEraseBlock = 64 * 1024;
  static constexpr uint64_t kEraseBlockNs = 150'000'000;
  static constexpr uint64_t kWriteByteNs = 2'500;
  static constexpr uint64_t kReadByteNs = 50;

  struct Call {
    SpiFlashCall call;
    uint32_t offset;
    uint64_t length;
    EFI_STATUS status;
    uint64_t time_ns;  // when it was made
    std::string image;  // the driver image that made it
  };

  SpiFlashProvider(dxe::DxeCore& core, FlashImage& flash, SpiFlashFaults& faults);
  ~SpiFlashProvider();
  SpiFlashProvider(const SpiFlashProvider&) = delete;
  SpiFlashProvider& operator=(const SpiFlashProvider&) = delete;

  EFI_HANDLE handle() const { return handle_; }
  ZEMA_SPI_FLASH_PROTOCOL* protocol() const;

  const std::vector<Call>& Calls() const { return calls_; }
  uint64_t Count(SpiFlashCall call) const { return counts_[static_cast<size_t>(call)]; }
  // One line per call: time, image, member, offset, length, status.
  std::string Transcript() const;

 private:
  struct Record;
  struct Members;
  friend struct Members;

  static SpiFlashProvider* From(ZEMA_SPI_FLASH_PROTOCOL* This);
  EFI_STATUS Act(SpiFlashCall call, UINT32 offset, void* buffer, UINTN length);
  EFI_STATUS Checked(SpiFlashCall call, UINT32 offset, const void* buffer, UINTN length);

  dxe::DxeCore& core_;
  FlashImage& flash_;
  SpiFlashFaults& faults_;
  Record* record_ = nullptr;  // model-owned memory
  EFI_HANDLE handle_ = nullptr;
  std::vector<Call> calls_;
  std::array<uint64_t, 3> counts_{};
};

}  // namespace host::board
