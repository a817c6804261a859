// The text console: the grid with its control characters, wrapping and
// scrolling, modes, attributes, the cursor, the transcript, and the key
// queue behind the input protocol.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "Host/DxeCore/Tables/Test/TablesTest.h"
#include "Host/DxeCore/Tables/TextConsole.h"

namespace host::dxe {
namespace {

using ::testing::ElementsAre;
using testing::TablesTest;

// Drives the console through its two protocol tables, as a driver would, and looks at the result
// through the host methods. The pointers come from the console, so they must stay declared after
// it.
class ConsoleTest : public TablesTest {
 protected:
  EFI_STATUS Print(const std::u16string& text) { return out->OutputString(out, text.c_str()); }
  // Reads the cursor from the Mode structure that drivers see, not from a host accessor.
  std::pair<INT32, INT32> Cursor() const { return {out->Mode->CursorColumn, out->Mode->CursorRow}; }

  TextConsole console{core};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = console.output();
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* in = console.input();
};

TEST_F(ConsoleTest, StartsClearInModeZero) {
  EXPECT_EQ(out->Mode->MaxMode, 3);
  EXPECT_EQ(out->Mode->Mode, 0);
  EXPECT_EQ(out->Mode->Attribute, EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK));
  EXPECT_EQ(Cursor(), std::make_pair(0, 0));
  EXPECT_EQ(out->Mode->CursorVisible, TRUE);
  EXPECT_EQ(console.Lines().size(), 25u);
  // Row returns the full width with its blanks, while Lines cuts trailing ones.
  EXPECT_EQ(console.Row(0), std::u16string(80, u' '));
  // Drivers read Mode directly, so the whole structure must lie in the machine's modelled memory.
  EXPECT_TRUE(core.machine().memory().Covers(reinterpret_cast<uint64_t>(out->Mode),
                                             sizeof(SIMPLE_TEXT_OUTPUT_MODE)));
}

TEST_F(ConsoleTest, ControlCharacters) {
  struct Case {
    const char* name;
    std::u16string text;
    std::string row0;
    std::string row1;
    std::pair<INT32, INT32> cursor;
  };
  // In "BS at column 0" the cursor goes from (1, 0) by CR LF to (0, 1), and the backspace takes it
  // to (79, 0). There Z fills the last cell and wraps it back to (0, 1). In "BS moves back" it
  // goes from column 3 to 1, so Z replaces b and c stays.
  const Case cases[] = {
      {"CR returns to column 0", u"abc\rX", "Xbc", "", {1, 0}},
      {"LF keeps the column", u"ab\ncd", "ab", "  cd", {4, 1}},
      {"CR LF", u"ab\r\ncd", "ab", "cd", {2, 1}},
      {"BS moves back without erasing", u"abc\b\bZ", "aZc", "", {2, 0}},
      {"BS at column 0 goes to the row above",
       u"a\r\n\bZ",
       "a" + std::string(78, ' ') + "Z",
       "",
       {0, 1}},
      {"BS at the origin stays", u"\b\bQ", "Q", "", {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing also puts the cursor at the origin, so each case starts from the same state.
    ASSERT_EQ(out->ClearScreen(out), EFI_SUCCESS);
    EXPECT_EQ(Print(c.text), EFI_SUCCESS);
    EXPECT_EQ(console.Lines()[0], c.row0);
    EXPECT_EQ(console.Lines()[1], c.row1);
    EXPECT_EQ(Cursor(), c.cursor);
  }
}

TEST_F(ConsoleTest, WritingTheLastColumnWraps) {
  // In an 80-column grid index 79 lands in the last cell of row 0 and index 80 in the first of row
  // 1, where five characters remain.
  std::u16string text(85, u'x');
  text[79] = u'L';
  text[80] = u'F';
  EXPECT_EQ(Print(text), EFI_SUCCESS);
  EXPECT_EQ(console.Row(0).back(), u'L');
  EXPECT_EQ(console.Lines()[1], "Fxxxx");
  EXPECT_EQ(Cursor(), std::make_pair(5, 1));

  // Exactly a row: the cursor is already on the next one.
  ASSERT_EQ(out->ClearScreen(out), EFI_SUCCESS);
  // The wrap happens with the write to the last column, not with the next character, so a full row
  // followed by CR LF leaves a blank row.
  EXPECT_EQ(Print(std::u16string(80, u'y')), EFI_SUCCESS);
  EXPECT_EQ(Cursor(), std::make_pair(0, 1));
}

TEST_F(ConsoleTest, TheLastRowScrolls) {
  ASSERT_EQ(out->SetAttribute(out, EFI_TEXT_ATTR(EFI_WHITE, EFI_BLUE)), EFI_SUCCESS);
  // The first 24 line feeds move the cursor from row 0 to row 24. The other two find it on the
  // last row, and each scrolls the grid by one.
  for (int line = 0; line < 26; line++) {
    ASSERT_EQ(Print(u"line " + std::u16string(1, static_cast<char16_t>(u'A' + line)) + u"\r\n"),
              EFI_SUCCESS);
  }
  auto lines = console.Lines();
  // Lines A and B scrolled off; Z is on row 23, row 24 is the new blank one.
  EXPECT_EQ(lines[0], "line C");
  EXPECT_EQ(lines[23], "line Z");
  EXPECT_EQ(lines[24], "");
  EXPECT_EQ(Cursor(), std::make_pair(0, 24));
  // The row a scroll brings in is blank but takes the current attribute, not the default one.
  EXPECT_EQ(console.AttributeAt(79, 24), EFI_TEXT_ATTR(EFI_WHITE, EFI_BLUE));
  // Wrapping on the last row scrolls too.
  EXPECT_EQ(Print(std::u16string(81, u'w')), EFI_SUCCESS);
  // The first 80 characters fill row 24, the wrap scrolls them up to row 23, and the last one
  // starts the new row.
  EXPECT_EQ(console.Lines()[23], std::string(80, 'w'));
  EXPECT_EQ(console.Lines()[24], "w");
  EXPECT_EQ(console.Lines()[0], "line D");
}

TEST_F(ConsoleTest, SetCursorPositionStaysInTheGrid) {
  struct Case {
    UINTN mode, column, row;
    EFI_STATUS status;
  };
  // The grids are 80x25, 80x50 and 100x31. The cases pair the last valid column or row with the
  // first one outside.
  const Case cases[] = {
      {0, 79, 24, EFI_SUCCESS},     {0, 80, 0, EFI_UNSUPPORTED}, {0, 0, 25, EFI_UNSUPPORTED},
      {1, 79, 49, EFI_SUCCESS},     {1, 0, 50, EFI_UNSUPPORTED}, {2, 99, 30, EFI_SUCCESS},
      {2, 100, 0, EFI_UNSUPPORTED}, {2, 0, 31, EFI_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " at " << c.column << "," << c.row);
    ASSERT_EQ(out->SetMode(out, c.mode), EFI_SUCCESS);
    // Parks the cursor at a place valid in every mode, so a refused call can be seen to leave it
    // alone.
    ASSERT_EQ(out->SetCursorPosition(out, 3, 2), EFI_SUCCESS);
    EXPECT_EQ(out->SetCursorPosition(out, c.column, c.row), c.status);
    std::pair<INT32, INT32> expected = c.status == EFI_SUCCESS
                                           ? std::make_pair((INT32)c.column, (INT32)c.row)
                                           : std::make_pair(3, 2);
    EXPECT_EQ(Cursor(), expected);
  }
  ASSERT_EQ(out->SetMode(out, 0), EFI_SUCCESS);
  ASSERT_EQ(out->SetCursorPosition(out, 10, 3), EFI_SUCCESS);
  EXPECT_EQ(Print(u"here"), EFI_SUCCESS);
  // The ten blanks before the text stay: only trailing ones are cut.
  EXPECT_EQ(console.Lines()[3], "          here");
}

TEST_F(ConsoleTest, ModesAndTheirGeometry) {
  for (UINTN mode = 0; mode < 3; mode++) {
    UINTN columns = 0, rows = 0;
    EXPECT_EQ(out->QueryMode(out, mode, &columns, &rows), EFI_SUCCESS);
    EXPECT_EQ(columns, TextConsole::kModes[mode].columns);
    EXPECT_EQ(rows, TextConsole::kModes[mode].rows);
  }
  UINTN columns = 0, rows = 0;
  // Mode 3 is the first number past the end. No fault is taken in this test, so asking for it must
  // not record one.
  EXPECT_EQ(out->QueryMode(out, 3, &columns, &rows), EFI_UNSUPPORTED);
  EXPECT_EQ(out->SetMode(out, 3), EFI_UNSUPPORTED);

  // This text has to be gone after the mode change, which clears the grid as well as resizing it.
  ASSERT_EQ(Print(u"before"), EFI_SUCCESS);
  ASSERT_EQ(out->SetMode(out, 2), EFI_SUCCESS);
  EXPECT_EQ(out->Mode->Mode, 2);
  EXPECT_EQ(Cursor(), std::make_pair(0, 0));
  EXPECT_EQ(console.Lines().size(), 31u);
  EXPECT_EQ(console.Row(0).size(), 100u);
  EXPECT_EQ(console.Lines()[0], "");
  EXPECT_EQ(Print(std::u16string(100, u'z')), EFI_SUCCESS);
  // The wrap now comes after 100 characters, so it follows the mode's width and not a fixed 80.
  EXPECT_EQ(Cursor(), std::make_pair(0, 1));
}

TEST_F(ConsoleTest, AttributesGoWithTheCells) {
  const UINTN red_on_black = EFI_TEXT_ATTR(EFI_LIGHTRED, EFI_BLACK);
  ASSERT_EQ(out->SetAttribute(out, red_on_black), EFI_SUCCESS);
  ASSERT_EQ(Print(u"r"), EFI_SUCCESS);
  ASSERT_EQ(out->SetAttribute(out, EFI_TEXT_ATTR(EFI_BLACK, EFI_LIGHTGRAY)), EFI_SUCCESS);
  ASSERT_EQ(Print(u"g"), EFI_SUCCESS);
  EXPECT_EQ(console.AttributeAt(0, 0), red_on_black);
  // The background sits above the four foreground bits: light gray is 7 and black is 0, which
  // gives 0x70.
  EXPECT_EQ(console.AttributeAt(1, 0), 0x70);
  // Nothing was written here, so the cell still has the attribute from the first clear. Setting an
  // attribute does not recolour the grid.
  EXPECT_EQ(console.AttributeAt(2, 0), TextConsole::kDefaultAttribute);
  EXPECT_EQ(out->Mode->Attribute, 0x70);

  // 0x80 is the lowest value with a bit outside the seven that are defined.
  EXPECT_EQ(out->SetAttribute(out, 0x80), EFI_UNSUPPORTED);
  EXPECT_EQ(out->Mode->Attribute, 0x70);

  ASSERT_EQ(out->ClearScreen(out), EFI_SUCCESS);
  // A clear fills the grid with the current attribute, up to the last cell.
  EXPECT_EQ(console.AttributeAt(0, 0), 0x70);
  EXPECT_EQ(console.AttributeAt(79, 24), 0x70);

  // Reset: the default attribute, mode 0, a clear grid.
  ASSERT_EQ(out->SetMode(out, 1), EFI_SUCCESS);
  ASSERT_EQ(Print(u"gone"), EFI_SUCCESS);
  ASSERT_EQ(out->Reset(out, FALSE), EFI_SUCCESS);
  EXPECT_EQ(out->Mode->Mode, 0);
  EXPECT_EQ(out->Mode->Attribute, TextConsole::kDefaultAttribute);
  EXPECT_EQ(console.Lines()[0], "");
  EXPECT_EQ(Cursor(), std::make_pair(0, 0));
}

TEST_F(ConsoleTest, GlyphsTheConsoleCannotShow) {
  // The second and fourth characters have no glyph. They take up no cell, so the three others end
  // up side by side.
  const CHAR16 text[] = {u'A', 0x0001, BOXDRAW_DOUBLE_HORIZONTAL, 0x4E2D, u'B', 0};
  EXPECT_EQ(out->OutputString(out, text), EFI_WARN_UNKNOWN_GLYPH);
  EXPECT_EQ(console.Row(0).substr(0, 4),
            (std::u16string{u'A', BOXDRAW_DOUBLE_HORIZONTAL, u'B', u' '}));
  EXPECT_EQ(out->TestString(out, text), EFI_UNSUPPORTED);
  // Control characters have no glyph but are acted on, so TestString accepts them.
  EXPECT_EQ(out->TestString(out, u"plain\r\n\b"), EFI_SUCCESS);

  EXPECT_EQ(out->OutputString(out, NULL), EFI_INVALID_PARAMETER);
  // The one fault is for the NULL string. Missing glyphs are reported by status alone.
  EXPECT_EQ(TakeFaults(FaultKind::kService), 1u);
}

TEST_F(ConsoleTest, TheTranscriptKeepsEveryString) {
  ASSERT_EQ(Print(u"one\r\n"), EFI_SUCCESS);
  ASSERT_EQ(out->ClearScreen(out), EFI_SUCCESS);
  ASSERT_EQ(Print(u"t\x00e9o"), EFI_SUCCESS);
  // There is one entry for each call, and the clear in between removes none of them.
  EXPECT_THAT(console.Transcript(), ElementsAre(u"one\r\n", u"t\x00e9o"));
  // The character 0xE9 takes two bytes in UTF-8, 0xC3 and 0xA9. The strings are joined with
  // nothing between them.
  EXPECT_EQ(console.TranscriptText(), "one\r\nt\xc3\xa9o");
  EXPECT_EQ(console.Lines()[0], "t\xc3\xa9o");
}

TEST_F(ConsoleTest, CursorVisibility) {
  EXPECT_EQ(out->EnableCursor(out, FALSE), EFI_SUCCESS);
  EXPECT_EQ(out->Mode->CursorVisible, FALSE);
  EXPECT_EQ(out->EnableCursor(out, TRUE), EFI_SUCCESS);
  EXPECT_EQ(out->Mode->CursorVisible, TRUE);
}

// Text and scan codes share one queue, so they come out in the order they went in. An empty queue
// is an ordinary answer and records no fault.
TEST_F(ConsoleTest, KeysComeOutInOrder) {
  EFI_INPUT_KEY key;
  EXPECT_EQ(in->ReadKeyStroke(in, &key), EFI_NOT_READY);
  console.QueueText(u"a\n");
  console.QueueScanCode(SCAN_F2);
  ASSERT_EQ(in->ReadKeyStroke(in, &key), EFI_SUCCESS);
  EXPECT_EQ(key.UnicodeChar, u'a');
  EXPECT_EQ(key.ScanCode, SCAN_NULL);
  ASSERT_EQ(in->ReadKeyStroke(in, &key), EFI_SUCCESS);
  // The line feed in the queued text is delivered as a carriage return.
  EXPECT_EQ(key.UnicodeChar, CHAR_CARRIAGE_RETURN);
  ASSERT_EQ(in->ReadKeyStroke(in, &key), EFI_SUCCESS);
  EXPECT_EQ(key.ScanCode, SCAN_F2);
  EXPECT_EQ(key.UnicodeChar, CHAR_NULL);
  EXPECT_EQ(in->ReadKeyStroke(in, &key), EFI_NOT_READY);

  console.QueueText(u"xyz");
  // Resetting the input drops the keys that nobody has read yet.
  EXPECT_EQ(in->Reset(in, FALSE), EFI_SUCCESS);
  EXPECT_EQ(console.PendingKeys(), 0u);
  EXPECT_EQ(in->ReadKeyStroke(in, &key), EFI_NOT_READY);
}

TEST_F(ConsoleTest, WaitForKeyIsSignalledWhileAKeyWaits) {
  int signals = 0;
  console.QueueText(u"k");
  int event_tag = 0;
  // The event is only an address to the console. The counting callback stands for signalling it.
  console.SetWaitForKeyEvent(&event_tag, [&] { signals++; });
  EXPECT_EQ(in->WaitForKey, &event_tag);
  EXPECT_EQ(signals, 1);  // a key was already waiting

  console.QueueText(u"l");
  // Each queued key signals, even when another one is already waiting.
  EXPECT_EQ(signals, 2);
  EFI_INPUT_KEY key;
  ASSERT_EQ(in->ReadKeyStroke(in, &key), EFI_SUCCESS);
  EXPECT_EQ(signals, 3);  // "l" still waits
  ASSERT_EQ(in->ReadKeyStroke(in, &key), EFI_SUCCESS);
  // The queue is empty after this read, so the count stays at 3.
  EXPECT_EQ(signals, 3);
}

// A late call is refused before it has any effect: it records a fault, and the string does not
// reach the transcript.
TEST_F(ConsoleTest, UseAfterExitBootServicesIsAFault) {
  core.SetBootServicesEnded(true);
  EXPECT_EQ(Print(u"late"), EFI_UNSUPPORTED);
  EXPECT_EQ(TakeFaults(FaultKind::kService), 1u);
  EXPECT_TRUE(console.Transcript().empty());
}

}  // namespace
}  // namespace host::dxe
