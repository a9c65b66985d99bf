// Runs a DOS executable in a headless DOSBox, driven by the key feeder
// (KEYFEED.COM): a key script in, the screens at the script's markers, the
// final screen, the exit code, the files the program wrote and, on request,
// the speaker's sound out.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velko::dosbox {

inline constexpr size_t kScreenBytes = 4000;  // B800:0000-0F9F, 80 x 25 cells
using Screen = std::array<uint8_t, kScreenBytes>;

// One entry of a key script: a key (character and scan code as the keyboard
// BIOS gives them), a screen snapshot, or Ctrl-Break.
struct ScriptEntry {
  enum class Kind { kKey, kSnapshot, kBreak };
  Kind kind = Kind::kKey;
  uint8_t character = 0;
  uint8_t scanCode = 0;
};
using KeyScript = std::vector<ScriptEntry>;

ScriptEntry Key(uint8_t character, uint8_t scanCode);
ScriptEntry Extended(uint8_t scanCode);
ScriptEntry Snapshot();
ScriptEntry Break();
// Printable ASCII and Enter/Escape/Backspace/Tab, with the scan codes of a US
// keyboard as the BIOS reports them.
void TypeText(KeyScript& script, std::string_view text);

inline constexpr int kDefaultCycles = 150000;

struct Request {
  std::filesystem::path program;  // the .COM to run
  KeyScript keys;
  bool recordSound = false;
  int timeoutSeconds = 30;
  // The emulated processor's pace in DOSBox cycles (about instructions) a
  // millisecond, fixed for repeatable runs.
  int cycles = kDefaultCycles;
  // DOS and the program run in virtual-8086 mode under VMON.COM, as under
  // EMM386 or JEMMEX.
  bool underVirtual8086Monitor = false;
  // The key feeder records the text screen over time while the program
  // runs (screen_record.h).
  bool recordScreen = false;
};

struct Result {
  std::string failure;              // empty when DOSBox ran the batch to its end
  std::filesystem::path directory;  // the DOS drive C:, with the files written
  std::vector<Screen> snapshots;
  Screen finalScreen{};
  uint16_t scriptWordsLeft = 0;
  uint16_t unansweredKeyReads = 0;
  uint16_t programsEnded = 0;
  uint8_t exitCode = 0;
  // Bits 0-2: the vectors 08h, 1Bh, 23h differ after the run from before it.
  uint16_t changedVectors = 0;
  // How long the program ran on the emulated PC's clock, from its first DOS
  // call to its end, in BIOS ticks (18.2065 a second); 0 when it never ended.
  uint32_t programTicks = 0;
  // The machine status word at the program's first DOS call had PE set.
  bool ranInVirtual8086Mode = false;
  // The BIOS tick count at the program's first DOS call.
  uint32_t firstCallTicks = 0;
  // With recordScreen: the record (screen_record.h), the looks at the
  // screen and the PIT clocks they took, summed, and whether the record
  // ran out of room (1) or could not be stored (2).
  std::string screenRecord;
  uint32_t screenLooks = 0;
  uint32_t screenLookClocks = 0;
  uint32_t screenRecordOverflow = 0;
  double ProgramSeconds() const { return programTicks * 65536.0 / 1193181.0; }
  uint32_t sampleRate = 0;
  std::vector<int16_t> sound;  // left channel
  double seconds = 0;          // wall time of the DOSBox run
};

// Why the harness cannot run here, if it cannot: no dosbox, or the DOS
// executables were not built.
std::optional<std::string> Unavailable(const std::filesystem::path& program);

// Runs the request in a fresh directory under the system's temporary
// directory (kept for inspection when the run fails).
Result Run(const Request& request);

// Removes a run's directory when the test that owns it has not failed (a
// failed run's directory is kept for a look at it).
struct RemoveOnSuccess {
  std::filesystem::path directory;
  ~RemoveOnSuccess();
};

// The screen as 25 lines of text (characters only, CP437 bytes, spaces kept).
std::string ScreenText(const Screen& screen);

}  // namespace velko::dosbox
