/*
 * Sends messages and assertions through the debug library and compares the text that arrives at a
 * captured serial port. The capture collects text across calls, so the fixture empties it before
 * each test, and a test with several checks empties it again in between. Formats end in \n while
 * the expected text ends in \r\n. Assertions return here, which lets a test go on and inspect what
 * they printed.
 */
#include <Uefi.h>

#include <Library/DebugLib.h>

#include "Host/Testing/CapturedSerialPort.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::testing::CapturedSerialOutput;

class DebugLibTest : public ::testing::Test {
 protected:
  void SetUp() override { host::testing::ClearCapturedSerialOutput(); }
};

TEST_F(DebugLibTest, PrintsOnlyTheLevelsInThePrintMask) {
  struct {
    // May combine several bits; one of them in the print mask is enough, as DEBUG_VERBOSE |
    // DEBUG_INFO shows.
    UINTN Level;
    bool Printed;
  } const kLevels[] = {
      {DEBUG_ERROR, true},    {DEBUG_WARN, true},     {DEBUG_INFO, true},
      {DEBUG_LOAD, true},     {DEBUG_VERBOSE, false}, {DEBUG_INIT, false},
      {DEBUG_POOL, false},    {DEBUG_BM, false},      {DEBUG_VERBOSE | DEBUG_INFO, true},
  };
  for (const auto &Case : kLevels) {
    SCOPED_TRACE(testing::Message() << "level 0x" << std::hex << Case.Level);
    host::testing::ClearCapturedSerialOutput();
    // The inner parentheses make the level, the format and its values a single macro argument.
    DEBUG((Case.Level, "level %x\n", 7));
    EXPECT_EQ(CapturedSerialOutput(), Case.Printed ? "level 7\r\n" : "");
    EXPECT_EQ(DebugPrintLevelEnabled(Case.Level), Case.Printed ? TRUE : FALSE);
  }
}

TEST_F(DebugLibTest, WritesTheFormattedMessage) {
  DEBUG((DEBUG_ERROR, "%a: %r at 0x%lx (%d)\n", "Probe", EFI_DEVICE_ERROR, 0xFEED0000ULL, -3));
  EXPECT_EQ(CapturedSerialOutput(), "Probe: Device Error at 0xFEED0000 (-3)\r\n");
}

TEST_F(DebugLibTest, CutsALongMessageAt255Characters) {
  std::string Long(300, 'x');
  DEBUG((DEBUG_ERROR, "%a\n", Long.c_str()));
  // The buffer also holds the terminator, so one character less than its size is printed. The cut
  // takes the newline too, hence no \r\n.
  EXPECT_EQ(CapturedSerialOutput(), std::string(MAX_DEBUG_MESSAGE_LENGTH - 1, 'x'));
}

TEST_F(DebugLibTest, AssertPrintsModuleFileLineAndDescriptionAndReturns) {
  DebugAssert("Drivers/Fan/FanDxe.cpp", 123, "Count < 8");
  EXPECT_EQ(CapturedSerialOutput(), "ASSERT [DebugLibTest] Drivers/Fan/FanDxe.cpp(123): Count < 8\r\n");

  host::testing::ClearCapturedSerialOutput();
  UINTN Count = 9;
  // Line is set on the same source line, so that __LINE__ matches the number the macro reports.
  ASSERT(Count < 8); const int Line = __LINE__;
  EXPECT_EQ(CapturedSerialOutput(), "ASSERT [DebugLibTest] " + std::string(__FILE__) + "(" +
                                        std::to_string(Line) + "): Count < 8\r\n");

  host::testing::ClearCapturedSerialOutput();
  ASSERT(Count == 9);
  EXPECT_EQ(CapturedSerialOutput(), "");
}

TEST_F(DebugLibTest, AssertEfiErrorPrintsTheStatusThenTheAssertion) {
  EFI_STATUS Status = EFI_NOT_FOUND;
  ASSERT_EFI_ERROR(Status); const int Line = __LINE__;
  EXPECT_EQ(CapturedSerialOutput(), "\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n"
                                    "ASSERT [DebugLibTest] " + std::string(__FILE__) + "(" +
                                        std::to_string(Line) + "): !EFI_ERROR(Status)\r\n");
}

// A driver's private record as CR reaches it from an interface inside it.
#define TEST_PRIVATE_SIGNATURE SIGNATURE_32('t', 'p', 'r', 'v')
// Interface follows the other fields, at offset 16, so CR has to subtract that offset to get back
// to the record.
struct TEST_PRIVATE {
  UINT32 Signature;
  UINT64 State;
  UINT8 Interface[24];
};

TEST_F(DebugLibTest, CrFindsTheRecordAndAssertsOnABadSignature) {
  TEST_PRIVATE Private = {TEST_PRIVATE_SIGNATURE, 7, {}};
  VOID *Interface = &Private.Interface;
  EXPECT_EQ(CR(Interface, TEST_PRIVATE, Interface, TEST_PRIVATE_SIGNATURE), &Private);
  EXPECT_EQ(CapturedSerialOutput(), "");

  // Not a record of this type: asserted, and the caller still gets the
  // address to check the signature itself.
  Private.Signature = SIGNATURE_32('x', 'x', 'x', 'x');
  TEST_PRIVATE *Found = CR(Interface, TEST_PRIVATE, Interface, TEST_PRIVATE_SIGNATURE);
  EXPECT_EQ(Found, &Private);
  // Only the end of the message is matched, as the file and line before it depend on where CR
  // stands.
  EXPECT_NE(CapturedSerialOutput().find("): CR has Bad Signature\r\n"), std::string::npos)
      << CapturedSerialOutput();
}

TEST_F(DebugLibTest, ClearMemoryFillsWithTheClearPattern) {
  UINT8 Buffer[5] = {1, 2, 3, 4, 5};
  // One byte less than the buffer: the last one must keep its 5.
  EXPECT_EQ(DebugClearMemory(Buffer, 4), Buffer);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Buffer), 5), "\xAF\xAF\xAF\xAF\x05");
  // DebugClearMemory fills the buffer although this returns FALSE; it does not consult the setting
  // itself.
  EXPECT_FALSE(DebugClearMemoryEnabled());
}

}  // namespace
