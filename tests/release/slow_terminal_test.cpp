// The terminal platform on a slow line: the console probe runs in a pty
// whose reader takes at most 9600 bytes a second, like a serial terminal.
// The renderer must merge the pictures the line cannot carry instead of
// queueing them (the bytes sent stay near one picture's worth, the program's
// memory stays flat, the program never waits for the line), and a key typed
// meanwhile shows in the first picture after the line has caught up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/release/terminal_checks.h"
#include "tests/support/emulation.h"

namespace velko::release {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kBytesPerSecond = 9600;
constexpr auto kTick = 10ms;
constexpr size_t kBytesPerTick = kBytesPerSecond / 100;

// A pty with the probe in it as the session's program, read through libvterm
// no faster than the line allows.
class SlowTerminal {
 public:
  SlowTerminal() : directory_() {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      if (chdir(directory_.Path().c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("COLORTERM", "truecolor", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      execl(CONSOLE_PROBE_PATH, CONSOLE_PROBE_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(slave);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~SlowTerminal() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  size_t BytesRead() const { return bytesRead_; }
  Clock::time_point LastByteAt() const { return lastByteAt_; }

  void Send(std::string_view keys) {
    if (write(master_, keys.data(), keys.size()) < 0) ADD_FAILURE() << "write to the pty";
  }

  // Reads at the line's pace until the predicate holds (checked every tick)
  // or the time is up; each tick also calls onTick.
  bool ReadUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout,
                 const std::function<void()>& onTick = {}) {
    const auto end = Clock::now() + timeout;
    auto next = Clock::now();
    while (Clock::now() < end) {
      ReadAtMost(kBytesPerTick);
      if (onTick) onTick();
      if (predicate()) return true;
      next += kTick;
      std::this_thread::sleep_until(next);
    }
    return predicate();
  }

  // Reads at full speed until the program ends; its exit code.
  int FinishAtFullSpeed() {
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      ReadAtMost(1 << 20);
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        ReadAtMost(1 << 20);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  std::string RowText(int row) const {
    std::string text;
    for (int column = 0; column < 80; ++column) {
      const uint32_t shown = terminal_.CodePoint(column, row);
      const uint32_t c = shown == 0 ? ' ' : shown;
      text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // The program's resident memory now, in KiB (0 when unknown).
  long ResidentKib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
  }

 private:
  void ReadAtMost(size_t budget) {
    char buffer[4096];
    while (budget > 0) {
      const ssize_t n = read(master_, buffer, std::min(budget, sizeof buffer));
      if (n <= 0) return;
      terminal_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      bytesRead_ += static_cast<size_t>(n);
      budget -= static_cast<size_t>(n);
      lastByteAt_ = Clock::now();
    }
  }

  ScratchDirectory directory_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  test::VtermScreen terminal_{80, 25};
  size_t bytesRead_ = 0;
  Clock::time_point lastByteAt_{};
};

TEST(SlowTerminal, PicturesMergeAndAKeyShowsOnceTheLineCatchesUp) {
  SlowTerminal line;
  ASSERT_TRUE(line.Started());
  ASSERT_TRUE(line.ReadUntil([&] { return line.RowText(4) == "ready"; }, 20s));
  // The first picture, whole: what one full screen costs on this line.
  const size_t firstPicture = line.BytesRead();
  const long residentAtStart = line.ResidentKib();

  // 500 changes of fifteen whole rows, about 2 KB of output each, and a key
  // typed while they run.
  line.Send("b");
  line.Send("a");
  const size_t beforeBurst = line.BytesRead();
  long residentMost = residentAtStart;
  const auto sample = [&] { residentMost = std::max(residentMost, line.ResidentKib()); };
  ASSERT_TRUE(
      line.ReadUntil([&] { return line.RowText(9).rfind("busy done", 0) == 0; }, 60s, sample));
  const size_t atBusyDone = line.BytesRead();
  const std::string keyLine = "key  97  30";
  ASSERT_TRUE(line.ReadUntil([&] { return line.RowText(5) == keyLine; }, 20s, sample))
      << line.RowText(5);
  const size_t atKey = line.BytesRead();
  // Caught up: the line stays quiet.
  line.ReadUntil([] { return false; }, 500ms, sample);
  const size_t burstBytes = line.BytesRead() - beforeBurst;

  const std::string done = line.RowText(9);
  const int busyMilliseconds = std::atoi(done.c_str() + std::strlen("busy done in "));
  EXPECT_LT(busyMilliseconds, 2000 * test::kEmulationSlowdown)
      << done << ": the program waited for the line";
  // Each of the 500 pictures changes 1200 characters: queued, they would be
  // 600 KB at least. What the line carries is what the kernel's pty buffer
  // had taken before the program saw it full, and a few merged pictures.
  EXPECT_LT(burstBytes, 500u * 1200u / 10u) << "the pictures were queued, not merged";
  // The key comes in the picture after the one that showed the end of the
  // burst, if not in that one.
  EXPECT_LT(atKey - atBusyDone, firstPicture) << "the key waited behind other pictures";
  // The last picture is the last one drawn.
  EXPECT_EQ(line.RowText(24).substr(0, 3), "FGH");
  EXPECT_LT(residentMost - residentAtStart, 4096) << "KiB more while the line was behind";

  line.Send("q");
  EXPECT_EQ(line.FinishAtFullSpeed(), 0);
  RecordProperty("first_picture_bytes", std::to_string(firstPicture));
  RecordProperty("burst_bytes", std::to_string(burstBytes));
  std::printf(
      "first picture %zu bytes; the burst of 500 pictures sent %zu bytes; "
      "%zu bytes from the burst's end to the key; memory grew %ld KiB; busy %d ms\n",
      firstPicture, burstBytes, atKey - atBusyDone, residentMost - residentAtStart,
      busyMilliseconds);
}

}  // namespace
}  // namespace velko::release
