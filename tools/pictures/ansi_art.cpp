#include "tools/pictures/ansi_art.h"

#include <algorithm>

#include "appgen/services/ansi_device.h"
#include "console/console.h"
#include "console/runtime.h"
#include "platform/headless/headless_machine.h"

namespace velko {
namespace {

constexpr size_t kSauceSize = 128;
constexpr size_t kCommentLineSize = 64;
constexpr std::string_view kCommentId = "COMNT";
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kCharacterData = 1;  // SAUCE DataType of text art

unsigned Word(std::string_view bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | unsigned{static_cast<uint8_t>(bytes[at + 1])} << 8;
}

// A cell that shows nothing: a blank glyph on black.
bool IsBlackBlank(uint8_t character, uint8_t attribute) {
  const bool blankGlyph = character == ' ' || character == 0 || character == 0xFF;
  return blankGlyph && (attribute & 0x70) == 0;
}

}  // namespace

SauceRecord ReadSauce(std::string_view file) {
  SauceRecord sauce;
  if (file.size() < kSauceSize) return sauce;
  const std::string_view record = file.substr(file.size() - kSauceSize);
  if (record.substr(0, 5) != "SAUCE") return sauce;
  sauce.present = true;
  if (static_cast<uint8_t>(record[94]) == kCharacterData) {
    sauce.columns = Word(record, 96);
    sauce.rows = Word(record, 98);
  }
  return sauce;
}

std::string_view AnsiArtText(std::string_view file) {
  std::string_view text = file;
  if (ReadSauce(file).present) {
    text = file.substr(0, file.size() - kSauceSize);
    const size_t comments = static_cast<uint8_t>(file[file.size() - kSauceSize + 104]);
    const size_t block = kCommentId.size() + comments * kCommentLineSize;
    if (comments > 0 && text.size() >= block &&
        text.substr(text.size() - block, kCommentId.size()) == kCommentId) {
      text = text.substr(0, text.size() - block);
    }
  }
  const size_t mark = text.find(static_cast<char>(kEndOfFile));
  return mark == std::string_view::npos ? text : text.substr(0, mark);
}

bool IsAnsiArtPath(std::string_view path) {
  if (path.size() < 4) return false;
  std::string end(path.substr(path.size() - 4));
  std::transform(end.begin(), end.end(), end.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return end == ".ans";
}

std::variant<AnsiArtScreen, std::string> DrawAnsiArt(std::string_view text) {
  HeadlessMachine machine;
  machine.SetRows(kAnsiArtScreenRows);
  Runtime runtime(machine);
  Console console(machine, runtime);
  AnsiDevice device(console);
  device.StartAnsiDevice();
  console.SetTextAttr(0x07);
  // One byte at a time, so that the cursor is seen on every row it visits.
  // Its last row is where the line end of the art's last line leaves the
  // cursor; a byte that changes anything from there (a character, a line end
  // that scrolls the top away) makes the art taller than the screen, while
  // one that only sets a colour or moves the cursor back up does not.
  const uint8_t* video = machine.DisplayedText();
  const size_t screenBytes = static_cast<size_t>(kAnsiArtScreenRows) * 160;
  std::vector<uint8_t> before;
  for (char byte : text) {
    const bool onLastRow = machine.GetCursorPosition().row >= kTallestAnsiArt;
    if (onLastRow) before.assign(video, video + screenBytes);
    device.AnsiOutput().Write(static_cast<uint8_t>(byte));
    if (onLastRow && !std::equal(before.begin(), before.end(), video)) {
      return "taller than " + std::to_string(kTallestAnsiArt) + " rows";
    }
  }
  const CellPosition cursor = machine.GetCursorPosition();
  int rows = std::min(cursor.row + (cursor.column > 0 ? 1 : 0), kTallestAnsiArt);
  for (int row = kTallestAnsiArt - 1; row >= rows; --row) {
    bool visible = false;
    for (uint8_t column = 0; column < 80 && !visible; ++column) {
      const uint16_t cell = machine.Cell(column, static_cast<uint8_t>(row));
      visible = !IsBlackBlank(cell & 0xFF, cell >> 8);
    }
    if (visible) rows = row + 1;
  }
  AnsiArtScreen screen;
  screen.rows = std::max(rows, 1);
  screen.cells.assign(video, video + static_cast<size_t>(screen.rows) * 160);
  return screen;
}

}  // namespace velko
