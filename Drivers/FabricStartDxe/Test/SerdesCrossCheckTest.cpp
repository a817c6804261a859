// Fixed scenarios of both generations whose final registers an
// independent transcription of the tables recomputes
// (serdes_crosscheck.py). Each scenario leaves its macro's register dump
// in $SERDES_CROSSCHECK_DIR/<scenario>.txt when that is set; the script
// runs this test for it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "BrakSerdes.h"
#include "SerdesInitFixture.h"
#include "TarnSerdes.h"

namespace serdes_init_test {
namespace {

class SerdesCrossCheck : public SerdesInitTest {
 protected:
  void Keep(const std::string& scenario, unsigned socket, unsigned macro) {
    const char* dir = std::getenv("SERDES_CROSSCHECK_DIR");
    if (dir == nullptr) return;
    std::ofstream out(std::string(dir) + "/" + scenario + ".txt");
    out << Macro(socket, macro).Dump();
    ASSERT_TRUE(out.good()) << scenario;
  }
};

TEST_F(SerdesCrossCheck, OlderMode1OnMacro5) {
  EXPECT_EQ(tarn_quilan_init(0, 5, 1, 1, 0), 0u) << Log();
  Keep("tarn-macro5-mode1", 0, 5);
}

TEST_F(SerdesCrossCheck, OlderMode2OnMacro8) {
  EXPECT_EQ(tarn_quilan_init(0, 8, 2, 1, 0), 0u) << Log();
  Keep("tarn-macro8-mode2", 0, 8);
}

TEST_F(SerdesCrossCheck, NewerRate9OnMacro1) {
  EXPECT_EQ(brak_quilan_init(0, 1, 0, 9), 0u);
  EXPECT_EQ(TimesLogged("brak_serdes_ds_init ok!\n"), 1u) << Log();
  Keep("brak-macro1-rate9", 0, 1);
}

TEST_F(SerdesCrossCheck, NewerSetAOnMacro2) {
  SetBlockHalf(BootConfigBrakParameterChoice.Offset, 2);
  EXPECT_EQ(brak_quilan_init(0, 2, 3, 0), 0u);
  EXPECT_EQ(TimesLogged("brak_serdes_ds_init ok!\n"), 1u) << Log();
  Keep("brak-macro2-seta", 0, 2);
}

}  // namespace
}  // namespace serdes_init_test
