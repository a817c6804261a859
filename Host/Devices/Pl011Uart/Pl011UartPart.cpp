/*
 * Creates the debug UART for a boot, files its captured output when the boot ends, then drops the
 * pointer.
 */
#include "Host/Devices/Pl011Uart/Pl011UartPart.h"

#include "Host/Devices/Pl011Uart/Pl011Uart.h"
#include "Host/Machine/Machine.h"

namespace host {

void Pl011UartPart::AttachMachine(board::Boot& boot) {
  uart_ = &AddDebugUart(boot.machine);
}

void Pl011UartPart::EndBoot(board::Boot&, board::BootRecord& record) {
  record.files.AddJoined("serial.log", uart_->Transmitted());
  uart_ = nullptr;
}

}  // namespace host
