// SerialPortLib instance for unit tests. Every byte written through
// SerialPortWrite is kept until cleared; SerialPortRead and SerialPortPoll
// serve the bytes a test queued, without waiting for more.

#pragma once

#include <string>
#include <string_view>

namespace host::testing {

// The bytes written since the start or the last clear.
std::string CapturedSerialOutput();
void ClearCapturedSerialOutput();

// The same text with the "\r\n" line ends the debug output sends as "\n",
// and whether it holds line as a whole line.
std::string CapturedSerialText();
bool CapturedSerialLine(std::string_view line);

// Bytes the next SerialPortRead calls return, after any still queued.
void QueueSerialInput(std::string_view Bytes);

}  // namespace host::testing
