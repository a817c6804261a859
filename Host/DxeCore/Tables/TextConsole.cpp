/*
 * Emulates a UEFI text console: a grid of character cells with attributes behind the output
 * protocol, and a key queue behind the input protocol. A driver's call enters a static function in
 * the protocol table, which turns the This pointer into the owning console through a set of live
 * records and forwards to the method of that console. Output methods change the cell grid together
 * with the mode structure that drivers read, and the grid must match the current mode's size,
 * which is why a mode change ends in a clear. Keys queued by the host are handed out in order,
 * with a callback that signals while some remain. Once boot services have ended, the services
 * refuse to work and record a fault.
 */
#include "Host/DxeCore/Tables/TextConsole.h"

#include <cstddef>
#include <set>
#include <stdexcept>

namespace host::dxe {
namespace {

using tables_internal::Hex;
using tables_internal::ModelBuffer;
using tables_internal::Utf8;

constexpr const char* kOutputSource = "EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL";
constexpr const char* kInputSource = "EFI_SIMPLE_TEXT_INPUT_PROTOCOL";

// Addresses of the protocol records of all consoles that exist now. They are kept outside the
// consoles so that a pointer from a driver can be looked up before anything is read through it.
std::set<const void*>& LiveRecords() {
  static std::set<const void*> records;
  return records;
}

// Accepts printable ASCII, Latin-1 from 0xA0 up, and a fixed choice of line, block, triangle and
// arrow characters. 0x7F to 0x9F are left out, and so are the control characters, which callers
// have to treat separately.
bool HasGlyph(CHAR16 c) {
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return true;
  switch (c) {
    case BOXDRAW_HORIZONTAL:
    case BOXDRAW_VERTICAL:
    case BOXDRAW_DOWN_RIGHT:
    case BOXDRAW_DOWN_LEFT:
    case BOXDRAW_UP_RIGHT:
    case BOXDRAW_UP_LEFT:
    case BOXDRAW_VERTICAL_RIGHT:
    case BOXDRAW_VERTICAL_LEFT:
    case BOXDRAW_DOWN_HORIZONTAL:
    case BOXDRAW_UP_HORIZONTAL:
    case BOXDRAW_VERTICAL_HORIZONTAL:
    case BLOCKELEMENT_FULL_BLOCK:
    case BLOCKELEMENT_LIGHT_SHADE:
    case GEOMETRICSHAPE_UP_TRIANGLE:
    case GEOMETRICSHAPE_RIGHT_TRIANGLE:
    case GEOMETRICSHAPE_DOWN_TRIANGLE:
    case GEOMETRICSHAPE_LEFT_TRIANGLE:
    case ARROW_LEFT:
    case ARROW_UP:
    case ARROW_RIGHT:
    case ARROW_DOWN:
      return true;
    default:
      // The double-line box drawing glyphs are one run.
      return c >= BOXDRAW_DOUBLE_HORIZONTAL && c <= BOXDRAW_DOUBLE_VERTICAL_HORIZONTAL;
  }
}

// These are the characters OutputString acts on instead of drawing. TestString relies on this
// list, so it must match the cases of that switch. A tab is not among them and counts as an
// unknown glyph.
bool IsControl(CHAR16 c) {
  return c == CHAR_CARRIAGE_RETURN || c == CHAR_LINEFEED || c == CHAR_BACKSPACE;
}

// Finds the console behind a This pointer. A pointer that is not in the live set is never read
// through: the result is null, with a fault if there is a current machine to record it.
template <typename Record, typename Protocol>
TextConsole* Owner(const Protocol* This, const char* source) {
  // The protocol must be the first member. Then its address is also the address of the record,
  // which both the lookup and the cast below depend on.
  static_assert(offsetof(Record, protocol) == 0);
  if (LiveRecords().count(This) != 0) return reinterpret_cast<const Record*>(This)->owner;
  if (Machine* machine = Machine::CurrentOrNull()) {
    Fault fault;
    fault.kind = FaultKind::kService;
    fault.source = source;
    fault.detail = "This " + Hex(reinterpret_cast<uint64_t>(This)) + " is no " + source;
    machine->faults().Record(std::move(fault));
  }
  return nullptr;
}

}  // namespace

// The functions that fill the protocol tables. Each resolves This, forwards its arguments and
// returns EFI_INVALID_PARAMETER when no live console owns the pointer. The checks on arguments and
// on the end of boot services are left to the console's methods.
struct ConsoleServices {
  using Out = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;
  using In = EFI_SIMPLE_TEXT_INPUT_PROTOCOL;

  // The flag for extended verification has no name because it is ignored: both kinds of reset do
  // the same.
  static EFI_STATUS EFIAPI Reset(IN Out* This, IN BOOLEAN) {
    TextConsole* console = TextConsole::FromThis(This);
    return console ? console->Reset() : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI OutputString(IN Out* This, IN CONST CHAR16* String) {
    TextConsole* console = TextConsole::FromThis(This);
    return console ? console->OutputString(String) : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI TestString(IN Out* This, IN CONST CHAR16* String) {
    TextConsole* console = TextConsole::FromThis(This);
    return console ? console->TestString(String) : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI QueryMode(IN Out* This, IN UINTN ModeNumber, OUT UINTN* Columns,
                                     OUT UINTN* Rows) {
    TextConsole* console = TextConsole::FromThis(This);
    return console ? console->QueryMode(ModeNumber, Columns, Rows) : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI SetMode(IN Out* This, IN UINTN ModeNumber) {
    TextConsole* console = TextConsole::FromThis(This);
    return console ? console->SetMode(ModeNumber) : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI SetAttribute(IN Out* This, IN UINTN Attribute) {
    TextConsole* console = TextConsole::FromThis(This);
    return console ? console->SetAttribute(Attribute) : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI ClearScreen(IN Out* This) {
    TextConsole* console = TextConsole::FromThis(This);
    return console ? console->ClearScreen() : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI SetCursorPosition(IN Out* This, IN UINTN Column, IN UINTN Row) {
    TextConsole* console = TextConsole::FromThis(This);
    return console ? console->SetCursorPosition(Column, Row) : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI EnableCursor(IN Out* This, IN BOOLEAN Visible) {
    TextConsole* console = TextConsole::FromThis(This);
    return console ? console->EnableCursor(Visible) : EFI_INVALID_PARAMETER;
  }

  static EFI_STATUS EFIAPI ResetInput(IN In* This, IN BOOLEAN) {
    TextConsole* console = TextConsole::FromThis(This);
    return console ? console->ResetInput() : EFI_INVALID_PARAMETER;
  }
  static EFI_STATUS EFIAPI ReadKeyStroke(IN In* This, OUT EFI_INPUT_KEY* Key) {
    TextConsole* console = TextConsole::FromThis(This);
    return console ? console->ReadKeyStroke(Key) : EFI_INVALID_PARAMETER;
  }
};

TextConsole::TextConsole(CoreContext& core) : core_(core) {
  // Drivers read the mode through a pointer in the protocol, so it is placed in the machine's
  // memory and not in this object.
  mode_buffer_ = ModelBuffer(core.machine(), sizeof(SIMPLE_TEXT_OUTPUT_MODE), "console mode", 8);
  // Nothing has been registered yet, so a constructor that throws here leaves no stale address in
  // the live set.
  if (!mode_buffer_) throw std::runtime_error("no memory for the console mode");
  mode_ = reinterpret_cast<SIMPLE_TEXT_OUTPUT_MODE*>(mode_buffer_.data());
  mode_->MaxMode = static_cast<INT32>(kModes.size());
  mode_->Mode = 0;
  mode_->Attribute = kDefaultAttribute;
  mode_->CursorVisible = TRUE;

  // The functions are matched to the protocol's members by position, so this order must follow the
  // declaration of the structure.
  output_.protocol = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL{
      ConsoleServices::Reset,        ConsoleServices::OutputString,
      ConsoleServices::TestString,   ConsoleServices::QueryMode,
      ConsoleServices::SetMode,      ConsoleServices::SetAttribute,
      ConsoleServices::ClearScreen,  ConsoleServices::SetCursorPosition,
      ConsoleServices::EnableCursor, mode_};
  output_.owner = this;
  // The wait event stays NULL until SetWaitForKeyEvent supplies one.
  input_.protocol = EFI_SIMPLE_TEXT_INPUT_PROTOCOL{ConsoleServices::ResetInput,
                                                   ConsoleServices::ReadKeyStroke, NULL};
  input_.owner = this;
  // The set holds the addresses of members, so the console has to stay where it was constructed
  // for as long as it lives.
  LiveRecords().insert(&output_);
  LiveRecords().insert(&input_);
  // Gives the grid its first cells. It needs the mode and attribute set above, as it takes the
  // size and the fill from them.
  ClearScreen();
}

// From here on a driver that still uses one of the old pointers gets EFI_INVALID_PARAMETER,
// because Owner no longer finds it.
TextConsole::~TextConsole() {
  LiveRecords().erase(&output_);
  LiveRecords().erase(&input_);
}

TextConsole* TextConsole::FromThis(const EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  return Owner<OutputRecord>(This, kOutputSource);
}

TextConsole* TextConsole::FromThis(const EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This) {
  return Owner<InputRecord>(This, kInputSource);
}

// Each service calls this before anything else, so a call after ExitBootServices changes no state.
// It is not a plain query: when it returns true it has also recorded a fault naming the service.
bool TextConsole::Ended(const char* protocol, const char* service) {
  if (!core_.BootServicesEnded()) return false;
  core_.RecordFault(FaultKind::kService, protocol,
                    std::string(service) + " after ExitBootServices");
  return true;
}

// Cells are stored row by row: in an 80-column mode column 5 of row 2 is cell 165. There is no
// bounds check, so callers must keep both values inside the current grid.
TextConsole::Cell& TextConsole::At(UINTN column, UINTN row) {
  return cells_[row * geometry().columns + column];
}

const TextConsole::Cell& TextConsole::At(UINTN column, UINTN row) const {
  return cells_[row * geometry().columns + column];
}

//
// Output
//

EFI_STATUS TextConsole::Reset() {
  if (Ended(kOutputSource, "Reset")) return EFI_UNSUPPORTED;
  // Must come before SetMode, whose clear fills the grid with the current attribute. The other way
  // round the blank cells would keep the old colours.
  mode_->Attribute = kDefaultAttribute;
  return SetMode(0);
}

// Moves the cursor down a row, or scrolls when it is on the last one. The column is left alone: LF
// by itself does not return to column 0, and the wrap in OutputString sets the column itself.
void TextConsole::LineFeed() {
  Geometry size = geometry();
  if (static_cast<UINTN>(mode_->CursorRow) + 1 < size.rows) {
    mode_->CursorRow++;
    return;
  }
  // Dropping the first row and appending a blank one keeps the number of cells the same. The
  // cursor stays on the last row, which is now the new one.
  cells_.erase(cells_.begin(), cells_.begin() + static_cast<ptrdiff_t>(size.columns));
  cells_.insert(cells_.end(), size.columns, Cell{u' ', static_cast<UINT8>(mode_->Attribute)});
}

EFI_STATUS TextConsole::OutputString(const CHAR16* string) {
  if (Ended(kOutputSource, "OutputString")) return EFI_UNSUPPORTED;
  if (string == NULL) {
    core_.RecordFault(FaultKind::kService, kOutputSource, "OutputString of NULL");
    return EFI_INVALID_PARAMETER;
  }
  std::u16string text;
  for (const CHAR16* c = string; *c != 0; c++) text += *c;
  // The string is recorded whole before any of it is drawn, so the transcript also has the control
  // characters and those without a glyph.
  transcript_.push_back(text);

  // Nothing in the loop changes the mode, so the size can be read once.
  Geometry size = geometry();
  bool unknown = false;
  for (CHAR16 c : text) {
    switch (c) {
      case CHAR_CARRIAGE_RETURN:
        mode_->CursorColumn = 0;
        break;
      case CHAR_LINEFEED:
        LineFeed();
        break;
      case CHAR_BACKSPACE:
        // Only the cursor moves, and the cell it reaches keeps its glyph. From column 0 it goes to
        // the end of the row above, and at the origin it does nothing.
        if (mode_->CursorColumn > 0) {
          mode_->CursorColumn--;
        } else if (mode_->CursorRow > 0) {
          mode_->CursorRow--;
          mode_->CursorColumn = static_cast<INT32>(size.columns - 1);
        }
        break;
      default:
        if (!HasGlyph(c)) {
          unknown = true;
          // Leaves the switch, not the loop: the character is skipped without moving the cursor,
          // and the rest of the string is still written.
          break;
        }
        At(static_cast<UINTN>(mode_->CursorColumn), static_cast<UINTN>(mode_->CursorRow)) =
            Cell{c, static_cast<UINT8>(mode_->Attribute)};
        // Wraps as soon as the last column is filled. In 80 columns the step from 79 to 80 becomes
        // column 0 of the next row, so the cursor never rests outside the grid and the next call
        // to At has a valid index.
        if (static_cast<UINTN>(++mode_->CursorColumn) == size.columns) {
          mode_->CursorColumn = 0;
          LineFeed();
        }
        break;
    }
  }
  // The warning covers the whole string, however many characters were skipped.
  return unknown ? EFI_WARN_UNKNOWN_GLYPH : EFI_SUCCESS;
}

EFI_STATUS TextConsole::TestString(const CHAR16* string) {
  if (Ended(kOutputSource, "TestString")) return EFI_UNSUPPORTED;
  if (string == NULL) {
    core_.RecordFault(FaultKind::kService, kOutputSource, "TestString of NULL");
    return EFI_INVALID_PARAMETER;
  }
  for (const CHAR16* c = string; *c != 0; c++) {
    // One unsuitable character is enough to refuse the string. Nothing is drawn and the transcript
    // is not touched.
    if (!IsControl(*c) && !HasGlyph(*c)) return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS TextConsole::QueryMode(UINTN mode, UINTN* columns, UINTN* rows) {
  if (Ended(kOutputSource, "QueryMode")) return EFI_UNSUPPORTED;
  // Checked before the mode number, so a NULL output is a fault even for a mode that does not
  // exist. An unknown mode leaves both outputs unwritten.
  if (columns == NULL || rows == NULL) {
    core_.RecordFault(FaultKind::kService, kOutputSource, "QueryMode with a NULL output");
    return EFI_INVALID_PARAMETER;
  }
  if (mode >= kModes.size()) return EFI_UNSUPPORTED;
  *columns = kModes[mode].columns;
  *rows = kModes[mode].rows;
  return EFI_SUCCESS;
}

EFI_STATUS TextConsole::SetMode(UINTN mode) {
  if (Ended(kOutputSource, "SetMode")) return EFI_UNSUPPORTED;
  if (mode >= kModes.size()) return EFI_UNSUPPORTED;
  // The mode is stored first because ClearScreen sizes the grid from it. Choosing the mode that is
  // already set still clears the screen.
  mode_->Mode = static_cast<INT32>(mode);
  return ClearScreen();
}

EFI_STATUS TextConsole::SetAttribute(UINTN attribute) {
  if (Ended(kOutputSource, "SetAttribute")) return EFI_UNSUPPORTED;
  // Foreground in bits 3:0, background in bits 6:4; nothing else is defined.
  if ((attribute & ~UINTN{0x7F}) != 0) return EFI_UNSUPPORTED;
  // Applies to later writes, scrolls and clears. Cells already in the grid keep their own
  // attribute.
  mode_->Attribute = static_cast<INT32>(attribute);
  return EFI_SUCCESS;
}

EFI_STATUS TextConsole::ClearScreen() {
  if (Ended(kOutputSource, "ClearScreen")) return EFI_UNSUPPORTED;
  Geometry size = geometry();
  // Rebuilds the grid to the size of the current mode, 100 * 31 = 3100 cells in mode 2, so it also
  // serves as the resize after a mode change.
  cells_.assign(size.columns * size.rows, Cell{u' ', static_cast<UINT8>(mode_->Attribute)});
  mode_->CursorColumn = 0;
  mode_->CursorRow = 0;
  return EFI_SUCCESS;
}

EFI_STATUS TextConsole::SetCursorPosition(UINTN column, UINTN row) {
  if (Ended(kOutputSource, "SetCursorPosition")) return EFI_UNSUPPORTED;
  Geometry size = geometry();
  // The values are unsigned, so the upper bounds are enough. They also make the narrowing casts
  // below lossless, and a refused position leaves the cursor where it was.
  if (column >= size.columns || row >= size.rows) return EFI_UNSUPPORTED;
  mode_->CursorColumn = static_cast<INT32>(column);
  mode_->CursorRow = static_cast<INT32>(row);
  return EFI_SUCCESS;
}

EFI_STATUS TextConsole::EnableCursor(BOOLEAN visible) {
  if (Ended(kOutputSource, "EnableCursor")) return EFI_UNSUPPORTED;
  // Any nonzero value becomes TRUE, so readers can compare the field with it.
  mode_->CursorVisible = visible ? TRUE : FALSE;
  return EFI_SUCCESS;
}

//
// Input
//

EFI_STATUS TextConsole::ResetInput() {
  if (Ended(kInputSource, "Reset")) return EFI_UNSUPPORTED;
  // Drops the keys but keeps the wait event and its callback, so keys queued later still signal.
  keys_.clear();
  return EFI_SUCCESS;
}

EFI_STATUS TextConsole::ReadKeyStroke(EFI_INPUT_KEY* key) {
  if (Ended(kInputSource, "ReadKeyStroke")) return EFI_UNSUPPORTED;
  if (key == NULL) {
    core_.RecordFault(FaultKind::kService, kInputSource, "ReadKeyStroke with a NULL key");
    return EFI_INVALID_PARAMETER;
  }
  // An empty queue is normal for a driver that polls, so it gets a status and no fault. The
  // caller's key is not written.
  if (keys_.empty()) return EFI_NOT_READY;
  *key = keys_.front();
  keys_.pop_front();
  // Waiting on a UEFI event clears its signal, so with more keys queued it has to be signalled
  // again. With k and l queued, reading k signals for l and reading l does not.
  SignalIfWaiting();
  return EFI_SUCCESS;
}

// Does nothing while the queue is empty or no callback is set, so callers need not check either.
void TextConsole::SignalIfWaiting() {
  if (!keys_.empty() && signal_key_) signal_key_();
}

void TextConsole::QueueKey(EFI_INPUT_KEY key) {
  // The key goes in first, because the signal is sent only for a queue that is not empty.
  keys_.push_back(key);
  SignalIfWaiting();
}

void TextConsole::QueueText(std::u16string_view text) {
  for (char16_t c : text) {
    // The Enter key arrives as a carriage return in UEFI, so a line feed is translated. Other
    // characters pass unchanged, which means "\r\n" gives two carriage returns.
    QueueKey(EFI_INPUT_KEY{SCAN_NULL, c == u'\n' ? static_cast<CHAR16>(CHAR_CARRIAGE_RETURN) : c});
  }
}

void TextConsole::QueueScanCode(UINT16 scan_code) { QueueKey(EFI_INPUT_KEY{scan_code, CHAR_NULL}); }

void TextConsole::SetWaitForKeyEvent(EFI_EVENT event, std::function<void()> signal) {
  input_.protocol.WaitForKey = event;
  signal_key_ = std::move(signal);
  // Comes last so that keys queued before the event was set are announced through the new
  // callback.
  SignalIfWaiting();
}

//
// Host API
//

std::u16string TextConsole::Row(UINTN row) const {
  std::u16string text;
  // Takes every column, so the result has the full width of the grid with its trailing blanks.
  for (UINTN column = 0; column < geometry().columns; column++) text += At(column, row).glyph;
  return text;
}

std::vector<std::string> TextConsole::Lines() const {
  std::vector<std::string> lines;
  for (UINTN row = 0; row < geometry().rows; row++) {
    std::u16string text = Row(row);
    // For a blank row the search returns npos, and adding 1 wraps that to 0, so the whole text is
    // erased. For "ab" and 78 blanks it returns 1, and the erase starts at 2.
    text.erase(text.find_last_not_of(u' ') + 1);
    lines.push_back(Utf8(text));
  }
  return lines;
}

// The position must lie inside the current grid, because At does not check it.
UINT8 TextConsole::AttributeAt(UINTN column, UINTN row) const { return At(column, row).attribute; }

std::string TextConsole::TranscriptText() const {
  std::string text;
  // Nothing is put between the strings: line breaks appear just where the output had them, and
  // screen clears leave no trace.
  for (const std::u16string& string : transcript_) text += Utf8(string);
  return text;
}

}  // namespace host::dxe
