/*
 * Ties the SPI flash protocol to the life of a board: settings are taken from the flash part at
 * power-on, a provider is made for each boot's core, and its results are copied out before it is
 * destroyed so that the boot's record can still report them.
 */
#include "Host/Board/SpiFlash/SpiFlashPart.h"

#include "Host/Board/Board.h"
#include "Host/Board/SpiFlash/SpiFlashProvider.h"
#include "Host/Devices/Flash/FlashPart.h"

namespace host::board {

SpiFlashPart::SpiFlashPart() = default;
SpiFlashPart::~SpiFlashPart() = default;

void SpiFlashPart::PowerOn(Board& board) {
  board_ = &board;
  const FlashPart& flash = board.Get<FlashPart>("the SPI flash protocol");
  installed_ = flash.protocol_installed();
  faults_ = SpiFlashFaults(flash.protocol_faults());
}

void SpiFlashPart::AttachCore(Boot& boot) {
  transcript_.clear();
  counts_ = {};
  if (!installed_) return;
  FlashPart& flash = board_->Get<FlashPart>("the SPI flash protocol");
  // The provider works on this part's own faults_, not a fresh set, which is what carries the
  // rules' counters from one boot to the next.
  provider_ = std::make_unique<SpiFlashProvider>(*boot.core, flash.flash(), faults_);
}

void SpiFlashPart::DetachCore(Boot&) {
  if (!provider_) return;
  // EndBoot reads these copies, so they must be taken before the reset below destroys the
  // provider.
  transcript_ = provider_->Transcript();
  for (SpiFlashCall call : {SpiFlashCall::kErase, SpiFlashCall::kWrite, SpiFlashCall::kRead}) {
    counts_[static_cast<size_t>(call)] = provider_->Count(call);
  }
  provider_.reset();
}

void SpiFlashPart::EndBoot(Boot&, BootRecord& record) {
  if (!installed_) return;
  record.files.Add("spi-flash.txt", transcript_);
  record.report["spiFlashCalls"] = {{"erase", counts_[static_cast<size_t>(SpiFlashCall::kErase)]},
                                    {"write", counts_[static_cast<size_t>(SpiFlashCall::kWrite)]},
                                    {"read", counts_[static_cast<size_t>(SpiFlashCall::kRead)]}};
}

}  // namespace host::board
