/*
 * Exercises the captured port through both its sides, the firmware's serial functions and the test
 * helpers. The port outlives each test, so the output tests clear it first, and the input test
 * expects an empty queue and drains what it adds.
 */
#include <Library/SerialPortLib.h>

#include "Host/Testing/CapturedSerialPort.h"

#include <gtest/gtest.h>

namespace {

TEST(CapturedSerialPortTest, KeepsWrittenBytesUntilCleared) {
  host::testing::ClearCapturedSerialOutput();
  // The zero byte in the middle shows that the length decides what is kept, not a terminator.
  UINT8 First[] = {'a', '\0', 'b'};
  UINT8 Second[] = {'c'};
  EXPECT_EQ(SerialPortWrite(First, sizeof(First)), sizeof(First));
  EXPECT_EQ(SerialPortWrite(Second, sizeof(Second)), sizeof(Second));
  EXPECT_EQ(SerialPortWrite(nullptr, 4), 0U);
  // The explicit length is needed: a plain literal would end at the zero byte.
  EXPECT_EQ(host::testing::CapturedSerialOutput(), std::string("a\0bc", 4));

  host::testing::ClearCapturedSerialOutput();
  EXPECT_EQ(host::testing::CapturedSerialOutput(), "");
}

TEST(CapturedSerialPortTest, TheTextHasPlainLineEndsAndFindsWholeLines) {
  host::testing::ClearCapturedSerialOutput();
  UINT8 Text[] = "one\r\ntwo lines\r\nlone\r";
  // Leaves out the literal's terminating zero.
  SerialPortWrite(Text, sizeof(Text) - 1);
  EXPECT_EQ(host::testing::CapturedSerialText(), "one\ntwo lines\nlone\r");
  EXPECT_TRUE(host::testing::CapturedSerialLine("one"));
  EXPECT_TRUE(host::testing::CapturedSerialLine("two lines"));
  EXPECT_FALSE(host::testing::CapturedSerialLine("two")) << "part of a line";
  EXPECT_FALSE(host::testing::CapturedSerialLine("lone")) << "not ended";
}

TEST(CapturedSerialPortTest, ReadsQueuedInputWithoutWaiting) {
  EXPECT_FALSE(SerialPortPoll());
  host::testing::QueueSerialInput("xyz");
  EXPECT_TRUE(SerialPortPoll());

  UINT8 Buffer[4] = {};
  EXPECT_EQ(SerialPortRead(Buffer, 2), 2U);
  EXPECT_EQ(Buffer[0], 'x');
  EXPECT_EQ(Buffer[1], 'y');
  // One byte is left of three, so a request for four returns short.
  EXPECT_EQ(SerialPortRead(Buffer, 4), 1U);
  EXPECT_EQ(Buffer[0], 'z');
  EXPECT_FALSE(SerialPortPoll());
  EXPECT_EQ(SerialPortRead(Buffer, 4), 0U);
}

}  // namespace
