/*
 * Stands in for the serial port with one buffer pair shared by the whole process. Firmware writes
 * append to the output, which tests read back raw or as text; bytes queued by tests are handed out
 * in order by the read function. One lock guards both buffers.
 */
#include "Host/Testing/CapturedSerialPort.h"

#include <Library/SerialPortLib.h>

#include <deque>
#include <mutex>

namespace host::testing {
namespace {

struct CapturedPort {
  std::mutex Lock;
  std::string Output;
  std::deque<char> Input;
};

// Built on first use, so output written during static initialization already finds a port.
CapturedPort &Port() {
  static CapturedPort Instance;
  return Instance;
}

}  // namespace

std::string CapturedSerialOutput() {
  std::lock_guard Guard(Port().Lock);
  return Port().Output;
}

void ClearCapturedSerialOutput() {
  std::lock_guard Guard(Port().Lock);
  Port().Output.clear();
}

std::string CapturedSerialText() {
  std::string Text = CapturedSerialOutput();
  std::string Lines;
  for (size_t Index = 0; Index < Text.size(); ++Index) {
    // Drops a carriage return only when a line feed follows; "lone\r" keeps its own.
    if (!(Text[Index] == '\r' && Index + 1 < Text.size() && Text[Index + 1] == '\n')) Lines += Text[Index];
  }
  return Lines;
}

bool CapturedSerialLine(std::string_view line) {
  // The added line feed lets the first line match like the others. "two" is not found in "two
  // lines", nor is a last line without its line feed.
  std::string Text = "\n" + CapturedSerialText();
  return Text.find("\n" + std::string(line) + "\n") != std::string::npos;
}

void QueueSerialInput(std::string_view Bytes) {
  std::lock_guard Guard(Port().Lock);
  Port().Input.insert(Port().Input.end(), Bytes.begin(), Bytes.end());
}

}  // namespace host::testing

using host::testing::Port;

RETURN_STATUS EFIAPI SerialPortInitialize(VOID) { return RETURN_SUCCESS; }

UINTN EFIAPI SerialPortWrite(IN UINT8 *Buffer, IN UINTN NumberOfBytes) {
  if (Buffer == nullptr) {
    return 0;
  }
  std::lock_guard Guard(Port().Lock);
  Port().Output.append(reinterpret_cast<const char *>(Buffer), NumberOfBytes);
  return NumberOfBytes;
}

UINTN EFIAPI SerialPortRead(OUT UINT8 *Buffer, IN UINTN NumberOfBytes) {
  if (Buffer == nullptr) {
    return 0;
  }
  std::lock_guard Guard(Port().Lock);
  UINTN Count = 0;
  while (Count < NumberOfBytes && !Port().Input.empty()) {
    Buffer[Count++] = static_cast<UINT8>(Port().Input.front());
    Port().Input.pop_front();
  }
  return Count;
}

BOOLEAN EFIAPI SerialPortPoll(VOID) {
  std::lock_guard Guard(Port().Lock);
  return Port().Input.empty() ? FALSE : TRUE;
}
