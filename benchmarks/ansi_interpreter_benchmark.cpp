// Throughput of the ANSI interpreter, side by side with libvterm's
// vterm_input_write on the same bytes: the five shared ANSI art files, and a
// generated stream heavy in colour changes and cursor moves. Our device runs
// over the emulated PC (every cell store goes through the Machine), libvterm
// over its own screen model of the same 80x25 size; plain scrolling text
// too. Prints MB/s for each and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "appgen/services/ansi_device.h"
#include "benchmarks/figure.h"
#include "platform/headless/headless_machine.h"
#include "tests/support/vterm_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

// The art files one after another; with a clear and home before each file
// when asked, so that on a tall screen nothing scrolls.
std::string ArtFiles(bool clearBetween) {
  const std::filesystem::path directory = std::filesystem::path(VELKO_TESTDATA_DIR) / "ansi-art";
  if (!std::filesystem::is_directory(directory)) return {};
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (entry.path().extension() == ".ans") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::string all;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (clearBetween) all += "\x1B[2J\x1B[H";
    all += bytes.substr(0, bytes.find('\x1A'));
  }
  return all;
}

// Mostly control sequences: colour changes of one to three values, absolute
// positions and relative moves, with a few characters between them.
std::string SgrAndMoves(size_t size) {
  std::mt19937 random(1234);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::string out;
  while (out.size() < size) {
    switch (pick(0, 5)) {
      case 0:
        out += "\x1B[" + std::to_string(pick(0, 1)) + ";" + std::to_string(pick(30, 37)) + ";" +
               std::to_string(pick(40, 47)) + "m";
        break;
      case 1:
        out += "\x1B[" + std::to_string(pick(30, 37)) + "m";
        break;
      case 2:
        out += "\x1B[" + std::to_string(pick(1, 25)) + ";" + std::to_string(pick(1, 80)) + "H";
        break;
      case 3:
        out += "\x1B[" + std::to_string(pick(1, 9)) + "ABCD"[pick(0, 3)];
        break;
      case 4:
        out += "\x1B[0m";
        break;
      default:
        for (int i = pick(1, 4); i > 0; --i) out += static_cast<char>(pick(0x41, 0x5A));
        break;
    }
  }
  return out;
}

// Lines of plain words, 20 to 79 characters, each ending in CR LF: text
// that scrolls, without a single control sequence.
std::string PlainText(size_t size) {
  std::mt19937 random(99);
  const char* const words[] = {"the",   "modem",   "board",   "caller", "art", "pixel", "night",
                               "group", "release", "message", "of",     "and", "a",     "line"};
  std::string out;
  while (out.size() < size) {
    const size_t length = std::uniform_int_distribution<size_t>(20, 79)(random);
    std::string line;
    while (line.size() < length) {
      if (!line.empty()) line += ' ';
      line += words[random() % std::size(words)];
    }
    line.resize(length);
    out += line + "\r\n";
  }
  return out;
}

// Best throughput in MB/s over several runs of at least 200 ms each.
double Throughput(const std::string& bytes, const std::function<void(const std::string&)>& run) {
  double best = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    size_t done = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    while (elapsed < std::chrono::milliseconds(200)) {
      run(bytes);
      done += bytes.size();
      elapsed = Clock::now() - start;
    }
    const double seconds = std::chrono::duration<double>(elapsed).count();
    best = std::max(best, static_cast<double>(done) / seconds / 1e6);
  }
  return best;
}

void Ours(const std::string& bytes, uint8_t rows) {
  velko::HeadlessMachine machine;
  machine.SetRows(rows);
  velko::Runtime runtime(machine);
  velko::Console console(machine, runtime);
  velko::AnsiDevice device(console);
  device.StartAnsiDevice();
  // Written as a program writes: operations of a few hundred bytes.
  for (size_t at = 0; at < bytes.size(); at += 512) {
    device.AnsiOutput().Write(std::string_view(bytes).substr(at, 512));
  }
}

void Vterm(const std::string& bytes, uint8_t rows) {
  velko::test::VtermScreen screen(80, rows, {.utf8 = false});
  for (size_t at = 0; at < bytes.size(); at += 512) {
    screen.Feed(std::string_view(bytes).substr(at, 512));
  }
}

// Prints the figures; returns false when there was no input.
bool Compare(const char* name, const char* key, const std::string& bytes, uint8_t rows) {
  if (bytes.empty()) {
    std::printf("%-26s skipped: no input\n", name);
    return false;
  }
  // Each run includes setting up a fresh screen; repeat the input so that
  // the set-up weighs little.
  std::string input;
  while (input.size() < 1000000) input += bytes;
  const double ours = Throughput(input, [rows](const std::string& b) { Ours(b, rows); });
  const double theirs = Throughput(input, [rows](const std::string& b) { Vterm(b, rows); });
  std::printf("%-34s %3d rows  ours %7.1f MB/s  libvterm %7.1f MB/s  ours/libvterm %.2f\n", name,
              rows, ours, theirs, ours / theirs);
  velko::bench::PrintFigure(key, ours / theirs);
  return true;
}

}  // namespace

// With an argument, only the inputs whose key contains it (for a profiler).
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  std::printf("ANSI interpreter throughput (best of 5 runs)\n");
  std::printf("(1 MB of input per run, written in operations of 512 bytes)\n");
  bool all = true;
  auto compare = [&](const char* name, const char* key, auto input, uint8_t rows) {
    if (std::string(key).find(only) == std::string::npos) return;
    all &= Compare(name, key, input(), rows);
  };
  compare(
      "ANSI art, scrolling", "ansi.art_scrolling", [] { return ArtFiles(false); }, 25);
  compare(
      "ANSI art, cleared per file", "ansi.art_cleared", [] { return ArtFiles(true); }, 250);
  compare(
      "SGR and cursor moves", "ansi.sgr_and_moves", [] { return SgrAndMoves(200000); }, 25);
  compare(
      "Plain text, scrolling", "ansi.plain_text", [] { return PlainText(200000); }, 25);
  return all ? 0 : 1;
}
