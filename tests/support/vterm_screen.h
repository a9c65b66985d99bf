// A terminal emulator (libvterm) for the tests and benchmarks that read a
// program's or an encoder's output: bytes in, the cells, colours, cursor and
// pen it then shows out. The one place libvterm is set up.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace velko::test {

// A cell's colour as the terminal holds it.
struct CellColour {
  bool isDefault = false;  // the terminal's default colour (no SGR colour given)
  bool indexed = false;    // set through a palette index (256 or 16 colours)
  int index = -1;          // that index
  uint32_t rgb = 0;        // 0xRRGGBB (for an index: libvterm's palette entry)
};

struct VtermOptions {
  // The bytes are UTF-8; false: each byte is one character (Latin-1).
  bool utf8 = true;
  // Bold makes the foreground one of the bright colours, as the terminals
  // of bulletin boards do.
  bool boldIsBright = false;
};

class VtermScreen {
 public:
  VtermScreen(unsigned columns, unsigned rows, VtermOptions options = {})
      : vt_(vterm_new(static_cast<int>(rows), static_cast<int>(columns))) {
    vterm_set_utf8(vt_, options.utf8 ? 1 : 0);
    if (options.boldIsBright) vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &VtermScreen::SetTermProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermScreen() { vterm_free(vt_); }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  // Where the terminal's own answers (device attributes, DECRQSS) go.
  void OnAnswer(void (*answer)(const char* bytes, size_t length, void* user), void* user) {
    vterm_output_set_callback(vt_, answer, user);
  }
  void Resize(int columns, int rows) { vterm_set_size(vt_, rows, columns); }
  int Columns() const {
    int rows = 0, columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    return columns;
  }
  int Rows() const {
    int rows = 0, columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    return rows;
  }

  // The screen (0-based column and row).
  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }
  VTermScreenCell Cell(unsigned column, unsigned row) const {
    return Cell(static_cast<int>(column), static_cast<int>(row));
  }
  // The cell's first character; 0 for a cell nothing was written to.
  uint32_t CodePoint(int column, int row) const { return Cell(column, row).chars[0]; }
  CellColour Foreground(int column, int row) const { return ColourOf(Cell(column, row).fg, true); }
  CellColour Background(int column, int row) const { return ColourOf(Cell(column, row).bg, false); }
  // 0xRRGGBB of a colour, a palette index through libvterm's palette.
  uint32_t Rgb(VTermColor colour) const {
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return (uint32_t{colour.rgb.red} << 16) | (uint32_t{colour.rgb.green} << 8) | colour.rgb.blue;
  }
  CellColour ColourOf(VTermColor colour, bool foreground) const {
    CellColour c;
    c.isDefault =
        foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour);
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
      c.indexed = true;
      c.index = colour.indexed.idx;
    }
    c.rgb = Rgb(colour);
    return c;
  }

  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool CursorVisible() const { return cursorVisible_; }
  bool CursorBlinks() const { return cursorBlinks_; }
  int CursorShape() const { return cursorShape_; }  // VTERM_PROP_CURSORSHAPE_*

  // The pen the next character would be drawn with.
  VTermValue Pen(VTermAttr attribute) const {
    VTermValue value{};
    vterm_state_get_penattr(vterm_obtain_state(vt_), attribute, &value);
    return value;
  }

 private:
  static int SetTermProp(VTermProp prop, VTermValue* value, void* self) {
    auto* screen = static_cast<VtermScreen*>(self);
    if (prop == VTERM_PROP_CURSORVISIBLE) screen->cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORBLINK) screen->cursorBlinks_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) screen->cursorShape_ = value->number;
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
  bool cursorBlinks_ = true;
  int cursorShape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
};

}  // namespace velko::test
