// The text console of the DXE core model: EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL
// over a grid of character cells, and EFI_SIMPLE_TEXT_INPUT_PROTOCOL over
// a queue of keys the host fills.
//
// Output interprets CR (column 0), LF (next row) and BS (one column back,
// from column 0 to the end of the row above; nothing is erased). Other
// characters outside the console's glyph set (printable ASCII and Latin-1,
// the box drawing, block, triangle and arrow glyphs) are skipped, and
// OutputString returns EFI_WARN_UNKNOWN_GLYPH. Writing the last column of
// a row wraps to the next; a line feed on the last row scrolls the grid
// up, the new row blank in the current attribute. The transcript keeps
// every string as it was output.

#pragma once

#include <Protocol/SimpleTextIn.h>
#include <Protocol/SimpleTextOut.h>
#include <Uefi.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Host/DxeCore/CoreContext.h"
#include "Host/DxeCore/Tables/TablesInternal.h"

namespace host::dxe {

class TextConsole {
 public:
  struct Geometry {
    UINTN columns;
    UINTN rows;
  };
  static constexpr std::array<Geometry, 3> kModes = {{{80, 25}, {80, 50}, {100, 31}}};
  static constexpr UINTN kDefaultAttribute = EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK);

  explicit TextConsole(CoreContext& core);
  ~TextConsole();
  TextConsole(const TextConsole&) = delete;
  TextConsole& operator=(const TextConsole&) = delete;

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* output() { return &output_.protocol; }
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* input() { return &input_.protocol; }

  // The grid.
  Geometry geometry() const { return kModes[static_cast<size_t>(mode_->Mode)]; }
  // Every row as UTF-8, trailing blanks dropped.
  std::vector<std::string> Lines() const;
  std::u16string Row(UINTN row) const;
  UINT8 AttributeAt(UINTN column, UINTN row) const;
  const SIMPLE_TEXT_OUTPUT_MODE& mode() const { return *mode_; }

  // Every string given to OutputString, in order.
  const std::vector<std::u16string>& Transcript() const { return transcript_; }
  // The transcript as one UTF-8 text.
  std::string TranscriptText() const;

  // Keys for ReadKeyStroke. QueueText queues one key per character, '\n'
  // as the Enter key (CHAR_CARRIAGE_RETURN).
  void QueueKey(EFI_INPUT_KEY key);
  void QueueText(std::u16string_view text);
  void QueueScanCode(UINT16 scan_code);
  size_t PendingKeys() const { return keys_.size(); }

  // The core creates the WaitForKey event; signal() signals it. It is
  // signalled whenever a key is waiting: when one is queued, and after a
  // read that leaves more.
  void SetWaitForKeyEvent(EFI_EVENT event, std::function<void()> signal);

 private:
  friend struct ConsoleServices;

  struct OutputRecord {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL protocol;
    TextConsole* owner;
  };
  struct InputRecord {
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL protocol;
    TextConsole* owner;
  };
  struct Cell {
    CHAR16 glyph = u' ';
    UINT8 attribute = kDefaultAttribute;
  };

  static TextConsole* FromThis(const EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This);
  static TextConsole* FromThis(const EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This);

  EFI_STATUS Reset();
  EFI_STATUS OutputString(const CHAR16* string);
  EFI_STATUS TestString(const CHAR16* string);
  EFI_STATUS QueryMode(UINTN mode, UINTN* columns, UINTN* rows);
  EFI_STATUS SetMode(UINTN mode);
  EFI_STATUS SetAttribute(UINTN attribute);
  EFI_STATUS ClearScreen();
  EFI_STATUS SetCursorPosition(UINTN column, UINTN row);
  EFI_STATUS EnableCursor(BOOLEAN visible);
  EFI_STATUS ResetInput();
  EFI_STATUS ReadKeyStroke(EFI_INPUT_KEY* key);
  bool Ended(const char* protocol, const char* service);

  void LineFeed();
  void SignalIfWaiting();
  Cell& At(UINTN column, UINTN row);
  const Cell& At(UINTN column, UINTN row) const;

  CoreContext& core_;
  OutputRecord output_;
  InputRecord input_;
  tables_internal::ModelBuffer mode_buffer_;
  SIMPLE_TEXT_OUTPUT_MODE* mode_;
  std::vector<Cell> cells_;  // row by row
  std::vector<std::u16string> transcript_;
  std::deque<EFI_INPUT_KEY> keys_;
  std::function<void()> signal_key_;
};

}  // namespace host::dxe
