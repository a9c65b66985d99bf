// What the browser test expects of the page, from the same programs on the
// headless machine:
//
//   velko_web_expectations loader
//       prints the intro's final screen (CP437 characters and attributes of
//       the 80x25 cells, the 16 text colours as 0xRRGGBB), its speaker
//       changes and its length on the program's clock, as JSON;
//   velko_web_expectations appgen KEYS DIRECTORY
//       runs appgen with the keys of the script KEYS, its file written into
//       DIRECTORY, and prints how it ended as JSON.
//
// A key script has one step a line: "text CHARACTERS" types them (UTF-8,
// each one key of its CP437 character), "key NAME" presses a named key,
// "break" is Ctrl-C; blank lines and lines starting with # are skipped.
// The browser test presses the same keys as real key events.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "appgen/dialogue/application_generator.h"
#include "loader/loader_program.h"
#include "platform/common/cp437.h"
#include "platform/headless/headless_machine.h"
#include "platform/sound/square_wave.h"

namespace velko {
namespace {

struct NamedKey {
  const char* name;
  KeyStroke key;
};
// The PC's keys, as its keyboard BIOS delivers them.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", {0x0D, 28}}, {"Tab", {0x09, 15}},   {"ShiftTab", {0, 15}}, {"Backspace", {0x08, 14}},
    {"Escape", {0x1B, 1}}, {"Up", {0, 72}},       {"Down", {0, 80}},     {"Left", {0, 75}},
    {"Right", {0, 77}},    {"Home", {0, 71}},     {"End", {0, 79}},      {"Insert", {0, 82}},
    {"Delete", {0, 83}},   {"CtrlX", {0x18, 45}},
};

bool LoadScript(const char* path, HeadlessMachine& machine) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << path << ": cannot read\n";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    if (line == "break") {
      machine.PressBreak();
    } else if (line.rfind("text ", 0) == 0) {
      const std::string_view text = std::string_view(line).substr(5);
      for (size_t at = 0; at < text.size();) {
        size_t used = 0;
        const auto codePoint = DecodeUtf8(text.substr(at), used);
        const auto byte = codePoint ? UnicodeToCp437(*codePoint) : std::nullopt;
        if (!byte) {
          std::cerr << path << ":" << number << ": no CP437 character\n";
          return false;
        }
        machine.PressKey(*byte);
        at += used;
      }
    } else if (line.rfind("key ", 0) == 0) {
      bool found = false;
      for (const NamedKey& named : kNamedKeys) {
        if (line.substr(4) == named.name) {
          machine.PressKey(named.key.character, named.key.scanCode);
          found = true;
        }
      }
      if (!found) {
        std::cerr << path << ":" << number << ": unknown key\n";
        return false;
      }
    } else {
      std::cerr << path << ":" << number << ": not a step\n";
      return false;
    }
  }
  return true;
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

const char* EndName(HeadlessOutcome::End end) {
  switch (end) {
    case HeadlessOutcome::End::kTerminated:
      return "terminated";
    case HeadlessOutcome::End::kKeysExhausted:
      return "keys exhausted";
    case HeadlessOutcome::End::kTimeLimit:
      return "time limit";
  }
  return "?";
}

int Loader() {
  HeadlessMachine machine;
  const HeadlessOutcome outcome = RunHeadless(machine, [&] { RunLoader(machine); });
  if (outcome.end != HeadlessOutcome::End::kTerminated) {
    std::cerr << "the intro did not end: " << EndName(outcome.end) << "\n";
    return 1;
  }
  std::cout << "{\"durationMicroseconds\": " << machine.Now() << ",\n \"palette\": [";
  for (uint8_t colour = 0; colour < 16; ++colour) {
    std::cout << (colour ? ", " : "") << machine.ColourRgb(colour);
  }
  // The speaker's changes: when (microseconds on the program's clock) and
  // the pitch (0: silent).
  std::cout << "],\n \"tones\": [";
  bool first = true;
  for (const HeadlessMachine::ToneChange& tone : machine.ToneLog()) {
    std::cout << (first ? "" : ", ") << "[" << tone.atMicroseconds << ", "
              << (tone.sounding ? SpeakerFrequency(tone.divisor) : 0.0) << "]";
    first = false;
  }
  std::cout << "],\n \"blinkEnabled\": " << (machine.BlinkEnabled() ? "true" : "false")
            << ",\n \"cells\": [";
  for (uint8_t row = 0; row < 25; ++row) {
    for (uint8_t column = 0; column < 80; ++column) {
      const uint16_t cell = machine.Cell(column, row);
      std::cout << (row || column ? "," : "") << (cell & 0xFF) << "," << (cell >> 8);
    }
  }
  std::cout << "]}\n";
  return 0;
}

int Appgen(const char* keys, const char* directory) {
  HeadlessMachine machine;
  if (!LoadScript(keys, machine)) return 2;
  machine.Files().SetDirectory(directory);
  auto program = std::make_unique<ApplicationGenerator>(machine);
  const HeadlessOutcome outcome = RunHeadless(machine, [&] { program->Run(); });
  std::cout << "{\"end\": " << JsonString(EndName(outcome.end))
            << ", \"exitCode\": " << outcome.exitCode
            << ", \"firstRow\": " << JsonString(machine.RowText(0)) << "}\n";
  return outcome.end == HeadlessOutcome::End::kTerminated ? 0 : 1;
}

}  // namespace
}  // namespace velko

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "loader" && argc == 2) return velko::Loader();
  if (mode == "appgen" && argc == 4) return velko::Appgen(argv[2], argv[3]);
  std::cerr << "usage: velko_web_expectations loader\n"
               "       velko_web_expectations appgen KEYS DIRECTORY\n";
  return 2;
}
