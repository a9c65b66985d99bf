/*
 * Runs a DOS program in DOSBox with a scripted keyboard and reads back what it left. Run fills a
 * fresh directory with the programs, the key words, a configuration and a batch file, starts
 * DOSBox through the shell, then decodes the files found there into a Result. Trouble that Run
 * detects is put in the result's failure text, and except for a bad sound capture it ends the run
 * at that point. The directory outlives Run, so the caller can read the program's own files before
 * RemoveOnSuccess deletes it.
 */
#include "tests/dos/dosbox_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/scratch_directory.h"

#ifndef VELKO_DOS_OUTPUT_DIR
#error "VELKO_DOS_OUTPUT_DIR names the directory of the DOS executables"
#endif
#ifndef VELKO_WAVE_CAPTURE_PRELOAD
#error "VELKO_WAVE_CAPTURE_PRELOAD names the library that starts DOSBox's wave capture"
#endif

namespace velko::dosbox {
namespace fs = std::filesystem;
namespace {

// These two share KEYS.BIN with ordinary keys, which are the character in the low byte and the
// scan code in the high byte. Typed text cannot collide with them, since ScanCodeOf never returns
// more than 0x39.
constexpr uint16_t kMarkerWord = 0xFFFF;
constexpr uint16_t kBreakWord = 0xFFFE;
// The configuration asks for this rate and ReadCapture refuses a capture at another one, so both
// must go on using the same constant.
constexpr uint32_t kSampleRate = 32000;
// Where DOSBox writes its wave capture, in the run's directory.
constexpr const char* kCaptureDirectory = "capture";

// US keyboard scan codes of the printable ASCII characters.
uint8_t ScanCodeOf(char c) {
  static const char* const kRows[] = {
      "1234567890-=",
      "qwertyuiop[]",
      "asdfghjkl;'`",
      "\\zxcvbnm,./",
  };
  static const char* const kShiftedRows[] = {
      "!@#$%^&*()_+",
      "QWERTYUIOP{}",
      "ASDFGHJKL:\"~",
      "|ZXCVBNM<>?",
  };
  // Scan code of each row's first key; the codes then run on without a gap, so the index in the
  // row is added. 'D' is at index 2 of the third row: 0x1E + 2 = 0x20. A shifted character gets
  // the code of its unshifted key.
  static const uint8_t kFirstScan[] = {0x02, 0x10, 0x1E, 0x2B};
  if (c == ' ') return 0x39;
  if (c == '\r') return 0x1C;
  if (c == 27) return 0x01;
  if (c == 8) return 0x0E;
  if (c == '\t') return 0x0F;
  for (int row = 0; row < 4; ++row) {
    for (const char* rows : {kRows[row], kShiftedRows[row]}) {
      const std::string_view keys(rows);
      const size_t at = keys.find(c);
      if (at != std::string_view::npos) return static_cast<uint8_t>(kFirstScan[row] + at);
    }
  }
  // A character on none of these keys gets scan code 0; TypeText still queues it.
  return 0;
}

// A file that cannot be opened reads as an empty string, which the size checks in Run and
// ReadCapture turn into a failure.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes are written out before
// DOSBox is started.
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Config(bool sound, int cycles, bool virtual8086) {
  std::ostringstream c;
  c << "[sdl]\noutput=surface\nusescancodes=false\nmapperfile=mapper.map\n"
    << "[dosbox]\ncaptures=" << kCaptureDirectory
    << "\nmachine=svga_s3\nmemsize=16\n"
    // A fixed pace: DOSBox 0.74's "max" starts at a few thousand cycles a
    // millisecond and climbs slowly, which makes the programs' own writes
    // take several times their time on a fast PC.
    // DOSBox's dynamic core ends the whole emulator at a privileged
    // instruction in virtual-8086 mode (LGDT) instead of raising the
    // general protection fault that the monitor must see; its normal core
    // raises it.
    << "[cpu]\ncycles=fixed " << cycles << "\ncore=" << (virtual8086 ? "normal" : "dynamic")
    << "\n"
    // No audio driver: DOSBox's mixer then runs on the emulated ticks alone,
    // and its wave capture (started by the capture library pressing F6,
    // bound to it here with key symbols instead of scan codes) follows
    // emulated time exactly, however busy the host.
    << "[mixer]\nnosound=true\nrate=" << kSampleRate << "\n"
    << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
    << "[speaker]\npcspeaker=" << (sound ? "true" : "false") << "\npcrate=" << kSampleRate
    << "\ntandy=off\ndisney=false\n"
    << "[dos]\nkeyboardlayout=none\n[autoexec]\n";
  return c.str();
}

// Little-endian: the bytes 34 12 give 0x1234. The casts to uint8_t keep a byte of 0x80 or more
// from being sign-extended into the other half. The caller must have checked that at + 1 is inside
// the string.
uint16_t Word(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

uint32_t Dword(const std::string& bytes, size_t at) {
  return Word(bytes, at) | (uint32_t{Word(bytes, at + 2)} << 16);
}

// The left channel of the one wave file DOSBox captured into the directory:
// 16-bit stereo PCM at kSampleRate, its chunks walked as RIFF lays them out.
// DOSBox writes the data chunk's length when the capture ends; a capture
// cut short has 0 there and the samples run to the end of the file.
bool ReadCapture(const fs::path& directory, std::vector<int16_t>& left) {
  std::string wave;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() == ".wav") wave = ReadAll(entry.path());
  }
  if (wave.size() < 12 || wave.compare(0, 4, "RIFF") != 0 || wave.compare(8, 4, "WAVE") != 0) {
    return false;
  }
  bool pcmStereo16 = false;
  // Starts behind the 12-byte RIFF header and goes on only while a whole chunk header of 8 bytes
  // is left.
  for (size_t at = 12; at + 8 <= wave.size();) {
    const std::string id = wave.substr(at, 4);
    const size_t length = Dword(wave, at + 4);
    const size_t body = at + 8;
    if (id == "fmt " && length >= 16 && body + 16 <= wave.size()) {
      // Format tag 1 is plain PCM; then come the channel count, the rate and, at offset 14, the
      // bits per sample.
      pcmStereo16 = Word(wave, body) == 1 && Word(wave, body + 2) == 2 &&
                    Dword(wave, body + 4) == kSampleRate && Word(wave, body + 14) == 16;
    } else if (id == "data" && pcmStereo16) {
      const size_t end = length == 0 ? wave.size() : std::min(wave.size(), body + length);
      // A frame is 4 bytes, left sample first; an incomplete frame at the end is dropped.
      for (size_t frame = body; frame + 4 <= end; frame += 4) {
        left.push_back(static_cast<int16_t>(Word(wave, frame)));
      }
      return true;
    }
    // RIFF pads chunks to an even length: a chunk of 5 bytes takes up 6.
    at = body + length + (length & 1);
  }
  return false;
}

}  // namespace

ScriptEntry Key(uint8_t character, uint8_t scanCode) {
  return ScriptEntry{ScriptEntry::Kind::kKey, character, scanCode};
}
// Character 0 marks a key without a character, which the program tells by its scan code.
ScriptEntry Extended(uint8_t scanCode) { return Key(0, scanCode); }
ScriptEntry Snapshot() { return ScriptEntry{ScriptEntry::Kind::kSnapshot, 0, 0}; }
ScriptEntry Break() { return ScriptEntry{ScriptEntry::Kind::kBreak, 0, 0}; }

void TypeText(KeyScript& script, std::string_view text) {
  for (char c : text) script.push_back(Key(static_cast<uint8_t>(c), ScanCodeOf(c)));
}

std::optional<std::string> Unavailable(const fs::path& program) {
  if (std::system("command -v dosbox >/dev/null 2>&1") != 0) {
    return "dosbox is not installed (tools/install-deps.sh installs it)";
  }
  const fs::path feeder = fs::path(VELKO_DOS_OUTPUT_DIR) / "KEYFEED.COM";
  if (!fs::exists(program) || !fs::exists(feeder)) {
    return "the DOS executables are not built here (g++ -m16 with g++-multilib is needed)";
  }
  return std::nullopt;
}

Result Run(const Request& request) {
  Result result;
  result.directory = test::MakeTemporaryDirectory("dosbox");
  if (result.directory.empty()) {
    result.failure = "cannot make a temporary directory";
    return result;
  }
  const fs::path& dir = result.directory;
  const std::string name = request.program.filename().string();
  // Throws when the copy fails, unlike the failures reported through the result.
  fs::copy_file(request.program, dir / name);
  fs::copy_file(fs::path(VELKO_DOS_OUTPUT_DIR) / "KEYFEED.COM", dir / "KEYFEED.COM");
  std::string monitor;
  if (request.underVirtual8086Monitor) {
    fs::copy_file(fs::path(VELKO_DOS_OUTPUT_DIR) / "VMON.COM", dir / "VMON.COM");
    monitor = "VMON.COM\r\n";
  }

  std::string keys;
  for (const ScriptEntry& entry : request.keys) {
    // A snapshot keeps this default. A key such as 'a' (0x61, scan code 0x1E) becomes 0x1E61 and
    // is stored low byte first, as 61 1E.
    uint16_t word = kMarkerWord;
    if (entry.kind == ScriptEntry::Kind::kBreak) word = kBreakWord;
    if (entry.kind == ScriptEntry::Kind::kKey) {
      word = static_cast<uint16_t>(entry.character | (entry.scanCode << 8));
    }
    keys.push_back(static_cast<char>(word & 0xFF));
    keys.push_back(static_cast<char>(word >> 8));
  }
  WriteAll(dir / "KEYS.BIN", keys);
  WriteAll(dir / "dosbox.conf",
           Config(request.recordSound, request.cycles, request.underVirtual8086Monitor));
  // The order matters: the monitor first so that the rest runs under it, the feeder before the
  // program that needs its keys, and its D call once the program has ended.
  WriteAll(dir / "TEST.BAT", "@echo off\r\n" + monitor + "cls\r\nKEYFEED.COM" +
                                 (request.recordScreen ? " T" : "") + "\r\n" + name +
                                 "\r\nKEYFEED.COM D\r\n");

  std::ostringstream command;
  // The relative names used below and in the configuration (dosbox.conf, mapper.map, the capture
  // directory, dosbox.log) all depend on this change of directory.
  command << "cd '" << dir.string() << "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ";
  if (request.recordSound) {
    fs::create_directory(dir / kCaptureDirectory);
    // "Rec Wave" on plain F6 (SDL 1.2's key symbol 287).
    WriteAll(dir / "mapper.map", "hand_recwave \"key 287\"\n");
    command << "LD_PRELOAD='" << VELKO_WAVE_CAPTURE_PRELOAD << "' VELKO_CAPTURE_DIR='"
            << (dir / kCaptureDirectory).string() << "' ";
  }
  command << "HOME='" << dir.string() << "' timeout " << request.timeoutSeconds
          << " dosbox -conf dosbox.conf -c 'mount c \"" << dir.string()
          << "\"' -c c: -c 'call TEST.BAT' -c exit >dosbox.log 2>&1";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.str().c_str());
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // This is the raw wait status, not an exit code: when timeout stops DOSBox it exits with 124,
  // which shows here as 31744 (124 * 256).
  if (status != 0) {
    result.failure = "dosbox did not finish in time (status " + std::to_string(status) + "); see " +
                     dir.string();
    return result;
  }
  const std::string snaps = ReadAll(dir / "SNAPS.BIN");
  // Six words, two double words and a last word, followed by the screens.
  constexpr size_t kHeader = 22;
  if (snaps.size() < kHeader) {
    result.failure = "no SNAPS.BIN: the batch did not reach its end; see " + dir.string();
    return result;
  }
  const uint16_t count = Word(snaps, 0);
  result.scriptWordsLeft = Word(snaps, 2);
  result.unansweredKeyReads = Word(snaps, 4);
  result.programsEnded = Word(snaps, 6);
  result.exitCode = static_cast<uint8_t>(Word(snaps, 8));
  result.changedVectors = Word(snaps, 10);
  result.ranInVirtual8086Mode = (Word(snaps, 20) & 0x0001) != 0;
  if (result.programsEnded > 0) {
    const uint32_t first = Dword(snaps, 12);
    result.firstCallTicks = first;
    const uint32_t end = Dword(snaps, 16);
    // The count starts again from 0 at midnight.
    constexpr uint32_t kTicksPerDay = 0x1800B0;
    // Across midnight, a start at 0x1800A0 and an end at 0x10 give 0x20, or 32 ticks.
    result.programTicks = end >= first ? end - first : end + kTicksPerDay - first;
  }
  // One screen more than the markers, for the final one: 4 snapshots need 5 screens. The exact
  // match also keeps the copies below inside the string.
  if (snaps.size() != kHeader + (count + 1u) * kScreenBytes) {
    result.failure = "SNAPS.BIN has the wrong size; see " + dir.string();
    return result;
  }
  for (uint16_t n = 0; n <= count; ++n) {
    Screen screen;
    std::copy_n(snaps.begin() + static_cast<std::ptrdiff_t>(kHeader + n * kScreenBytes),
                kScreenBytes, screen.begin());
    if (n == count) {
      result.finalScreen = screen;
    } else {
      result.snapshots.push_back(screen);
    }
  }
  if (request.recordScreen) {
    const std::string record = ReadAll(dir / "SCREENS.BIN");
    constexpr size_t kRecordHeader = 16;
    // The first double word is the length of the record behind the header; the size test comes
    // first so that it can be read.
    if (record.size() < kRecordHeader || record.size() != kRecordHeader + Dword(record, 0)) {
      result.failure = "no SCREENS.BIN, or one of the wrong size; see " + dir.string();
      return result;
    }
    result.screenLooks = Dword(record, 4);
    result.screenLookClocks = Dword(record, 8);
    result.screenRecordOverflow = Dword(record, 12);
    result.screenRecord = record.substr(kRecordHeader);
  }
  if (request.recordSound) {
    result.sampleRate = kSampleRate;
    if (!ReadCapture(dir / kCaptureDirectory, result.sound)) {
      result.failure = "no wave capture of 16-bit stereo sound; see " + dir.string();
    }
  }
  return result;
}

RemoveOnSuccess::~RemoveOnSuccess() {
  // A failed test keeps its directory, which the failure messages point to.
  if (::testing::Test::HasFailure()) return;
  std::error_code ignored;
  // The error_code form reports trouble without throwing, as a destructor must not throw.
  fs::remove_all(directory, ignored);
}

std::string ScreenText(const Screen& screen) {
  std::string text;
  for (size_t row = 0; row < 25; ++row) {
    for (size_t column = 0; column < 80; ++column) {
      // Each cell is a character byte and an attribute byte; only the first is taken, unconverted,
      // so attributes need a comparison of the screens themselves. With the newline a row takes 81
      // characters.
      text.push_back(static_cast<char>(screen[(row * 80 + column) * 2]));
    }
    text.push_back('\n');
  }
  return text;
}

}  // namespace velko::dosbox
