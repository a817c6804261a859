// The SerDes debug print: the suppress word, the format length bound, %s
// for 8-bit strings, and the debug gate under it.

#include <Library/BootConfigBlockLib.h>

#include <string>

#include "SerdesAccessFixture.h"

namespace serdes_test {
namespace {

using SerdesPrintTest = SerdesAccessTest;

// %s reads 8-bit characters here, whereas the usual EDK II print functions take a CHAR16 string
// for %s and %a for this. The third format also covers left alignment and the escape: "ab" is
// padded to six columns, and %%s prints as %s without taking an argument.
TEST_F(SerdesPrintTest, PercentSTakesAnEightBitString) {
  EfiSerialPortPrint("%s fail!\n", "brak_serdes_cs_init");
  EfiSerialPortPrint("data slice %d power %s failed!\n", 3, "down");
  EfiSerialPortPrint("[%-6s] 100%% %s|%%s\n", "ab", "cd");
  EXPECT_EQ(Log(),
            "brak_serdes_cs_init fail!\n"
            "data slice 3 power down failed!\n"
            "[ab    ] 100% cd|%s\n");
}

TEST_F(SerdesPrintTest, TheSuppressWordSilencesIt) {
  SetBlockWord(BootConfigSerdesPrintSuppress.Offset, 0x5C5C5C5C);
  EfiSerialPortPrint("type not support,type is %x\n", 7);
  EXPECT_EQ(Log(), "");
  // The word now differs from the silencing value in its lowest bit alone, so the match has to be
  // on the whole word and not on non-zero.
  SetBlockWord(BootConfigSerdesPrintSuppress.Offset, 0x5C5C5C5D);
  EfiSerialPortPrint("type not support,type is %x\n", 7);
  EXPECT_EQ(Log(), "type not support,type is 7\n");
}

TEST_F(SerdesPrintTest, AFormatOf256CharactersIsRefused) {
  // 255 characters and the terminator make 256, the longest format that is accepted; one character
  // more gives the 257 in the message.
  std::string longest(255, 'x');
  EfiSerialPortPrint(longest.c_str());
  EXPECT_EQ(Log(), longest);
  ClearLog();
  std::string too_long(256, 'x');
  EfiSerialPortPrint(too_long.c_str());
  std::string log = Log();
  EXPECT_EQ(log.rfind("[EfiSerialPortPrint]:[", 0), 0u) << log;
  EXPECT_NE(log.find("L] Too long format string 257 including \\0\n"), std::string::npos) << log;
  // The refusal message has no x of its own, so a single x in the log would come from the format.
  EXPECT_EQ(log.find('x'), std::string::npos) << "nothing of it printed";
}

TEST_F(SerdesPrintTest, TheClosedDebugGateSilencesIt) {
  SetDebugGate(0);
  EfiSerialPortPrint("%s fail!\n", "tarn_serdes_ds_init");
  EXPECT_EQ(Log(), "");
  SetDebugGate(0x55);
  EfiSerialPortPrint("%s fail!\n", "tarn_serdes_ds_init");
  EXPECT_EQ(Log(), "tarn_serdes_ds_init fail!\n");
}

}  // namespace
}  // namespace serdes_test
