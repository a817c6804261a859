// The SPI flash as a board part: the flash array, which keeps what is
// written to it across every reset and power loss, behind its
// memory-mapped read window on each boot's machine, and the flash area
// (memory_map::kFlashArea): the RAM the earlier boot stages fill with the
// flash contents at every boot, where firmware reads images by plain
// copies. Board section "flash": "size" (16 MiB by default), "contents" (a
// list of { "offset": n, data } programmed into an erased part at power-on,
// 0xFF elsewhere), and for the platform's SPI flash protocol
// (Host/Board/SpiFlash) "protocol" (false: the platform installs none) and
// "faults" (SpiFlashFaults.h). Contents and faults of an extends chain
// append, the other keys replace. File: flash.bin, the array at the end of
// each boot.

#pragma once

#include <cstdint>
#include <vector>

#include "Host/Board/BoardPart.h"
#include "Host/Board/SpiFlash/SpiFlashFaults.h"

namespace host {

class FlashImage;

class FlashPart : public board::BoardPart {
 public:
  std::string_view Name() const override { return "flash"; }
  std::vector<std::string_view> Sections() const override { return {"flash"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void PowerOn(board::Board& board) override;
  void AttachMachine(board::Boot& boot) override;
  void EndBoot(board::Boot& boot, board::BootRecord& record) override;

  FlashImage& flash() const { return *flash_; }
  // What the board says of the SPI flash protocol.
  bool protocol_installed() const { return protocol_; }
  const std::vector<board::SpiFlashFault>& protocol_faults() const { return faults_; }

 private:
  uint64_t size_ = 16ull << 20;
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> contents_;  // offset, bytes
  bool protocol_ = true;
  std::vector<board::SpiFlashFault> faults_;
  // The flash array, for the whole run; each boot's window starts from it
  // and hands it back at the end of the boot.
  std::vector<uint8_t> array_;
  FlashImage* flash_ = nullptr;
};

}  // namespace host
