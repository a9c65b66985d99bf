// A terminal emulator (libvterm) for tests that read an encoder's output:
// bytes in, the cells and the cursor it then shows out.
#pragma once

#include <vterm.h>

#include <string>

namespace velko::test {

class VtermScreen {
 public:
  // boldIsBright: bold makes the foreground one of the bright colours, as
  // the terminals of bulletin boards do.
  explicit VtermScreen(unsigned columns, unsigned rows, bool boldIsBright = false)
      : vt_(vterm_new(static_cast<int>(rows), static_cast<int>(columns))) {
    vterm_set_utf8(vt_, 1);
    if (boldIsBright) vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermScreen() { vterm_free(vt_); }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // UTF-8 bytes, as a terminal reads them.
  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell Cell(unsigned column, unsigned row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{static_cast<int>(row), static_cast<int>(column)},
                          &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace velko::test
