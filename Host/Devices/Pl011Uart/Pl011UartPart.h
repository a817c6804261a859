// The debug UART as a board part: a PL011 at its SoC base, set up at
// 115200 8N1 as the earlier boot stages leave it. No board section. File:
// serial.log, every byte the firmware sent (at the top of the output
// folder, every boot's in order).

#pragma once

#include "Host/Board/BoardPart.h"

namespace host {

class Pl011Uart;

class Pl011UartPart : public board::BoardPart {
 public:
  std::string_view Name() const override { return "uart"; }
  void AttachMachine(board::Boot& boot) override;
  void EndBoot(board::Boot& boot, board::BootRecord& record) override;

  Pl011Uart& uart() const { return *uart_; }

 private:
  Pl011Uart* uart_ = nullptr;
};

}  // namespace host
