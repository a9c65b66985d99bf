// The screens that the terminal matrix expects to see, from the programs run
// on the headless PC with the keys of a key script (typical_application.keys)
// fed through the terminal's own key decoder:
//
//   expected_screens appgen KEYS OUTPUT.json
//       each "check" of the script: the screen once the program waits for the
//       next key (or, after the last key, has ended), and the saved file
//   expected_screens loader OUTPUT.json
//       the longest stretch of the intro in which the screen stands still
//       (with its time from the start), and the screen at the end
//
// Each screen is 80x25 cells of character (CP437 and Unicode) and colours
// (0xRRGGBB through the DAC), the cursor, and for every colour the palette
// index that the 256- and 16-colour modes send for it.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "appgen/dialogue/application_generator.h"
#include "loader/loader_program.h"
#include "platform/common/cp437.h"
#include "platform/headless/headless_machine.h"
#include "platform/terminal/colour_modes.h"
#include "platform/terminal/frame_encoder.h"
#include "platform/terminal/key_decoder.h"
#include "tests/support/scratch_directory.h"

namespace velko {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kColumns = 80;
constexpr unsigned kRows = 25;

struct Cell {
  uint8_t character = 0;
  uint32_t foreground = 0;
  uint32_t background = 0;
  bool blink = false;
  bool operator==(const Cell&) const = default;
};

struct Screen {
  std::vector<Cell> cells = std::vector<Cell>(kColumns * kRows);
  unsigned cursorColumn = 0, cursorRow = 0;
  bool cursorVisible = false;
  bool operator==(const Screen&) const = default;
};

Screen Capture(const EmulatedPc& pc) {
  Screen screen;
  uint32_t colours[16];
  for (uint8_t colour = 0; colour < 16; ++colour) colours[colour] = pc.ColourRgb(colour);
  for (unsigned row = 0; row < kRows; ++row) {
    for (unsigned column = 0; column < kColumns; ++column) {
      const uint16_t cell = pc.Cell(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
      const uint8_t attribute = static_cast<uint8_t>(cell >> 8);
      Cell& out = screen.cells[row * kColumns + column];
      out.character = static_cast<uint8_t>(cell & 0xFF);
      out.foreground = colours[attribute & 0x0F];
      out.background = colours[(attribute >> 4) & 0x07];
      out.blink = (attribute & 0x80) != 0;
    }
  }
  const CellPosition cursor = pc.GetCursorPosition();
  screen.cursorColumn = cursor.column;
  screen.cursorRow = cursor.row;
  screen.cursorVisible =
      CursorStyleFor(pc.GetCursorShape(), cursor.column, cursor.row) != CursorStyle::kHidden;
  return screen;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// One screen as JSON: rows of cells [unicode, cp437, foreground, background, blink].
std::string ScreenJson(const Screen& screen, std::set<uint32_t>& colours) {
  std::ostringstream out;
  out << "{\"cursor\": [" << screen.cursorColumn << ", " << screen.cursorRow << ", "
      << (screen.cursorVisible ? "true" : "false") << "], \"rows\": [";
  for (unsigned row = 0; row < kRows; ++row) {
    out << (row ? ",\n  [" : "\n  [");
    for (unsigned column = 0; column < kColumns; ++column) {
      const Cell& cell = screen.cells[row * kColumns + column];
      colours.insert(cell.foreground);
      colours.insert(cell.background);
      out << (column ? ", " : "") << "[" << static_cast<unsigned>(Cp437ToUnicode(cell.character))
          << ", " << unsigned{cell.character} << ", " << cell.foreground << ", " << cell.background
          << ", " << (cell.blink ? 1 : 0) << "]";
    }
    out << "]";
  }
  out << "]}";
  return out.str();
}

// How each colour is sent in the 256- and 16-colour modes.
std::string ColoursJson(const std::set<uint32_t>& colours) {
  std::ostringstream out;
  out << "{";
  bool first = true;
  for (const uint32_t rgb : colours) {
    out << (first ? "" : ", ") << "\"" << rgb << "\": {\"c256\": " << unsigned{Nearest256(rgb)}
        << ", \"c16\": " << unsigned{AnsiFromPcColour(Nearest16(rgb))} << "}";
    first = false;
  }
  out << "}";
  return out.str();
}

// The key script.

struct Step {
  std::vector<std::string> keyBytes;  // what a terminal sends, one entry per key
  std::string check;                  // or a checkpoint
};

std::optional<std::string> BytesOfKey(const std::string& name) {
  static const std::map<std::string, std::string> kKeys = {
      {"Enter", "\r"},       {"Tab", "\t"},         {"ShiftTab", "\x1b[Z"}, {"Up", "\x1b[A"},
      {"Down", "\x1b[B"},    {"Left", "\x1b[D"},    {"Right", "\x1b[C"},    {"Insert", "\x1b[2~"},
      {"Delete", "\x1b[3~"}, {"Backspace", "\x7f"}, {"CtrlX", "\x18"},      {"x", "x"},
  };
  const auto found = kKeys.find(name);
  if (found == kKeys.end()) return std::nullopt;
  return found->second;
}

bool ReadScript(const std::string& path, std::vector<Step>& steps, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    Step step;
    if (verb == "type") {
      for (const char c : rest) step.keyBytes.emplace_back(1, c);
    } else if (verb == "key") {
      std::istringstream names(rest);
      std::string name;
      while (names >> name) {
        const auto bytes = BytesOfKey(name);
        if (!bytes) {
          error = path + ":" + std::to_string(number) + ": unknown key " + name;
          return false;
        }
        step.keyBytes.push_back(*bytes);
      }
    } else if (verb == "check") {
      step.check = rest;
    } else {
      error = path + ":" + std::to_string(number) + ": unknown step " + verb;
      return false;
    }
    steps.push_back(step);
  }
  return true;
}

// Feeds the keys of the steps before stepCount to the machine as the
// terminal would decode them.
void PressKeys(HeadlessMachine& machine, const std::vector<Step>& steps, size_t stepCount) {
  KeyDecoder decoder;
  std::vector<DecodedKey> keys;
  uint64_t now = 0;
  for (size_t i = 0; i < stepCount; ++i) {
    for (const std::string& bytes : steps[i].keyBytes) {
      keys.clear();
      decoder.Feed(bytes, now, keys);
      now += 100000;
      decoder.Expire(now, keys);
      for (const DecodedKey& key : keys) machine.PressKey(key.key.character, key.key.scanCode);
    }
  }
}

int WriteOutput(const std::string& path, const std::string& json) {
  std::ofstream out(path, std::ios::binary);
  out << json;
  return out ? 0 : 1;
}

int ExpectAppgen(const std::string& scriptPath, const std::string& outputPath) {
  std::vector<Step> steps;
  std::string error;
  if (!ReadScript(scriptPath, steps, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::set<uint32_t> colours;
  std::ostringstream checks;
  std::string fileJson = "null";
  bool first = true;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].check.empty()) continue;
    const test::ScratchDirectory directory("expected");
    HeadlessMachine machine;
    machine.Files().SetDirectory(directory.String());
    PressKeys(machine, steps, i);
    auto program = std::make_unique<ApplicationGenerator>(machine);
    const HeadlessOutcome outcome = RunHeadless(machine, [&] { program->Run(); });
    const bool ended = outcome.end == HeadlessOutcome::End::kTerminated;
    checks << (first ? "\n" : ",\n") << "{\"name\": " << JsonString(steps[i].check)
           << ", \"ended\": " << (ended ? "true" : "false")
           << ", \"exit_code\": " << (ended ? outcome.exitCode : -1)
           << ", \"screen\": " << ScreenJson(Capture(machine), colours) << "}";
    first = false;
    for (const auto& entry : fs::directory_iterator(directory.Path())) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      std::string bytes;
      for (const unsigned char c : content.str()) bytes += std::to_string(c) + ",";
      if (!bytes.empty()) bytes.pop_back();
      fileJson = "{\"name\": " + JsonString(entry.path().filename().string()) + ", \"bytes\": [" +
                 bytes + "]}";
    }
  }
  return WriteOutput(outputPath, "{\"program\": \"appgen\", \"checks\": [" + checks.str() +
                                     "],\n\"file\": " + fileJson +
                                     ",\n\"colours\": " + ColoursJson(colours) + "}\n");
}

// The headless PC that looks at the screen at every delay and keeps the
// longest stretch in which it stood still.
class FilmedMachine : public HeadlessMachine {
 public:
  struct Still {
    uint64_t from = 0, to = 0;  // microseconds from the start
    Screen screen;
  };
  void Delay(uint32_t microseconds) override {
    Note();
    HeadlessMachine::Delay(microseconds);
  }
  void Note() {
    // The text buffer, the colours and the cursor say whether anything changed.
    std::array<uint8_t, kColumns * kRows * 2 + 16 * 4 + 4> look{};
    std::memcpy(look.data(), DisplayedText(), kColumns * kRows * 2);
    uint8_t* more = look.data() + kColumns * kRows * 2;
    for (uint8_t colour = 0; colour < 16; ++colour, more += 4) {
      const uint32_t rgb = ColourRgb(colour);
      std::memcpy(more, &rgb, 4);
    }
    const uint16_t shape = GetCursorShape();
    const CellPosition cursor = GetCursorPosition();
    more[0] = cursor.column;
    more[1] = cursor.row;
    std::memcpy(more + 2, &shape, 2);
    if (started_ && look == lastLook_) {
      current_.to = Now();
      return;
    }
    if (started_ && current_.to - current_.from > longest_.to - longest_.from) longest_ = current_;
    started_ = true;
    lastLook_ = look;
    current_ = Still{Now(), Now(), Capture(*this)};
  }
  // The longest still before the last one.
  const Still& Longest() const { return longest_; }

 private:
  bool started_ = false;
  std::array<uint8_t, kColumns * kRows * 2 + 16 * 4 + 4> lastLook_{};
  Still current_;
  Still longest_;
};

int ExpectLoader(const std::string& outputPath) {
  FilmedMachine machine;
  const HeadlessOutcome outcome = RunHeadless(machine, [&] { RunLoader(machine); });
  machine.Note();
  const FilmedMachine::Still& longest = machine.Longest();
  std::set<uint32_t> colours;
  std::ostringstream out;
  out << "{\"program\": \"loader\", \"checks\": [\n"
      << "{\"name\": \"still\", \"from_ms\": " << longest.from / 1000
      << ", \"to_ms\": " << longest.to / 1000 << ", \"ended\": false, \"exit_code\": -1"
      << ", \"screen\": " << ScreenJson(longest.screen, colours) << "},\n"
      << "{\"name\": \"end\", \"ended\": true, \"exit_code\": " << outcome.exitCode
      << ", \"duration_ms\": " << machine.Now() / 1000
      << ", \"screen\": " << ScreenJson(Capture(machine), colours) << "}],\n"
      << "\"file\": null,\n\"colours\": " << ColoursJson(colours) << "}\n";
  return WriteOutput(outputPath, out.str());
}

}  // namespace
}  // namespace velko

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : "";
  if (program == "appgen" && argc == 4) return velko::ExpectAppgen(argv[2], argv[3]);
  if (program == "loader" && argc == 3) return velko::ExpectLoader(argv[2]);
  std::fprintf(stderr,
               "usage: expected_screens appgen KEYS OUTPUT.json\n"
               "       expected_screens loader OUTPUT.json\n");
  return 2;
}
