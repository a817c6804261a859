#include "Host/Devices/Pl011Uart/Pl011UartPart.h"

#include "Host/Devices/Pl011Uart/Pl011Uart.h"
#include "Host/Machine/Machine.h"

namespace host {

void Pl011UartPart::AttachMachine(board::Boot& boot) {
  uart_ = &boot.machine.Add<Pl011Uart>(boot.machine);
  boot.machine.bus().AddDevice(uart_->base(), Pl011Uart::kSize, *uart_);
}

void Pl011UartPart::EndBoot(board::Boot&, board::BootRecord& record) {
  record.files.AddJoined("serial.log", uart_->Transmitted());
  uart_ = nullptr;
}

}  // namespace host
