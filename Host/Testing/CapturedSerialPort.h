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

// Bytes the next SerialPortRead calls return, after any still queued.
void QueueSerialInput(std::string_view Bytes);

}  // namespace host::testing
