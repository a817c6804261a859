// The platform's SPI flash protocol as a board part: installed into every
// boot's DXE core before the first driver runs, over the flash part's image
// of that boot (SpiFlashProvider.h). The board's "flash" section says
// whether the platform installs it ("protocol") and which calls fail
// ("faults", counted across the run). No section of its own. File:
// spi-flash.txt, every call of the boot; report field "spiFlashCalls".

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Host/Board/BoardPart.h"
#include "Host/Board/SpiFlash/SpiFlashFaults.h"

namespace host::board {

class SpiFlashProvider;

class SpiFlashPart : public BoardPart {
 public:
  SpiFlashPart();
  ~SpiFlashPart() override;

  std::string_view Name() const override { return "spiFlash"; }
  void PowerOn(Board& board) override;
  void AttachCore(Boot& boot) override;
  void DetachCore(Boot& boot) override;
  void EndBoot(Boot& boot, BootRecord& record) override;

  // The provider of the boot running; none on a board without the
  // protocol, and none after DetachCore.
  SpiFlashProvider* provider() const { return provider_.get(); }

 private:
  Board* board_ = nullptr;
  bool installed_ = true;
  SpiFlashFaults faults_;
  std::unique_ptr<SpiFlashProvider> provider_;
  // What the boot's provider saw, kept for EndBoot.
  std::string transcript_;
  std::array<uint64_t, 3> counts_{};
};

}  // namespace host::board
