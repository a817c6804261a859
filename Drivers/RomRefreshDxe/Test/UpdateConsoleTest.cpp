// What Update shows on the console model: the banner centred on the mode's
// columns in yellow, the cursor off, then white text.

#include <gtest/gtest.h>

#include <Protocol/SimpleTextOut.h>

#include "RomRefreshFixture.h"

namespace rom_refresh_test {
namespace {

using UpdateConsoleTest = RomRefreshTest;

// Uses an image that Update refuses after drawing the banner, so the screen can be examined
// without any flashing progress on it.
TEST_F(UpdateConsoleTest, TheBannerIsCentredInYellowAndWhatFollowsIsWhite) {
  const std::string stars(60, '*');
  const std::vector<std::string> banner = {
      stars,
      "*                  Quornal Flash Update                    *",
      "*   Only images of this board's BIOS line are accepted.    *",
      "*   Blocks that differ from the flash are rewritten.       *",
      stars,
      "Warning: System is in Flash Updating Mode !",
      "Please don't shutdown system during erasing/programming flash!",
  };
  struct Case {
    UINTN mode;
    UINTN column;
  };
  // The whole banner shares one left column, set by its widest row, the 62-character "Please don't
  // shutdown" line: (80 - 62) / 2 = 9 and (100 - 62) / 2 = 19. Centring the 60-character rows
  // separately would give 10 and 20.
  for (const Case c : {Case{0, 9}, Case{2, 19}}) {  // 80 and 100 columns
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = core().console().output();
    ASSERT_EQ(out->SetMode(out, c.mode), EFI_SUCCESS);
    // Written after SetMode, so that only a clear made by Update itself can remove it from the
    // screen.
    out->OutputString(out, u"left over from before");
    std::vector<uint8_t> image = TestImage("table-off-grid");  // the banner, then the refusal
    EXPECT_EQ(service()->Update(service(), image.data(), image.size()), EFI_NOT_FOUND);

    std::vector<std::string> lines = core().console().Lines();
    ASSERT_GE(lines.size(), banner.size());
    for (size_t row = 0; row < banner.size(); ++row) {
      EXPECT_EQ(lines[row], std::string(c.column, ' ') + banner[row]) << "row " << row;
      EXPECT_EQ(core().console().AttributeAt(c.column, row), EFI_YELLOW) << "row " << row;
    }
    // The mode's attribute applies to text printed next, while the banner's cells keep the yellow
    // they were drawn in.
    EXPECT_EQ(core().console().mode().Attribute, EFI_TEXT_ATTR(EFI_WHITE, EFI_BLACK));
    EXPECT_FALSE(core().console().mode().CursorVisible);
    EXPECT_EQ(Console().find("left over"), 0u) << "cleared: the transcript keeps it, the screen not";
    for (const std::string& line : lines) EXPECT_EQ(line.find("left over"), std::string::npos);
  }
}

}  // namespace
}  // namespace rom_refresh_test
