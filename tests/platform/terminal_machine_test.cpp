// The terminal machine over a pty inside the test process: its clock, its
// tones and its keys, with a sound sink that records what it is given.
#include "platform/terminal/terminal_machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <vector>

#include "console/console.h"

namespace velko {
namespace {

// A frequency of 0 means that the speaker falls silent.
struct Tone {
  uint64_t at;
  double hertz;
};

// The machine owns its sink, so the sink writes into a vector of the fixture, where the test can
// read it. That vector must outlive the machine.
class RecordingSink : public AudioSink {
 public:
  explicit RecordingSink(std::vector<Tone>& tones) : tones_(tones) {}
  void SetTone(uint64_t at, double hertz) override { tones_.push_back({at, hertz}); }
  bool HasDevice() const override { return true; }

 private:
  std::vector<Tone>& tones_;
};

class TerminalMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int slave = -1;
    ASSERT_EQ(openpty(&master_, &slave, nullptr, nullptr, &size), 0);
    // Lets DrainScreen stop when nothing is left to read; a blocking read would hang there.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    std::string error;
    // The device takes over the slave end; the fixture closes just the master.
    auto device = TerminalDevice::Adopt(slave, error);
    ASSERT_TRUE(device) << error;
    machine_ = std::make_unique<TerminalMachine>(
        std::move(device), std::make_unique<RecordingSink>(tones_), TerminalOptions{});
    machine_->Start();
  }
  void TearDown() override {
    DrainScreen();
    // The machine goes while the master is still open, since closing the master first would take
    // the terminal away from under it.
    machine_.reset();
    close(master_);
  }
  // Keeps the pty from filling up.
  void DrainScreen() {
    char buffer[4096];
    while (read(master_, buffer, sizeof buffer) > 0) {
    }
  }

  int master_ = -1;
  std::vector<Tone> tones_;
  std::unique_ptr<TerminalMachine> machine_;
};

TEST_F(TerminalMachineTest, TonesAreStampedOnTheProgramsClock) {
  Runtime runtime(*machine_);
  Console console(*machine_, runtime);
  console.ToneOn(6000);
  console.DelayMs(55);
  console.ToneOn(220);
  // Many short delays: together exactly 20 ms on the program's clock.
  for (int i = 0; i < 400; ++i) console.DelayMicroseconds(50);
  console.ToneOff();
  ASSERT_EQ(tones_.size(), 3u);
  EXPECT_NEAR(tones_[0].hertz, 6026.17, 0.01);
  EXPECT_NEAR(tones_[1].hertz, 220.02, 0.01);
  EXPECT_EQ(tones_[2].hertz, 0.0);
  // Exact, although real sleeps overrun: the stamps follow the delays the program asked for, and
  // 400 * 50 = 20000 microseconds below.
  EXPECT_EQ(tones_[1].at - tones_[0].at, 55000u);
  EXPECT_EQ(tones_[2].at - tones_[1].at, 20000u);
}

TEST_F(TerminalMachineTest, ABreakEndsADelayAndIsSeenByTheConsole) {
  // Byte 3 is Ctrl-C. It is waiting before the delay starts, so the two-second delay must end
  // early.
  ASSERT_EQ(write(master_, "\x03", 1), 1);
  const uint32_t start = machine_->Microseconds();
  machine_->Delay(2000000);
  EXPECT_LT(machine_->Microseconds() - start, 1000000u);
  EXPECT_TRUE(machine_->BreakRequested());
  EXPECT_TRUE(machine_->KeyAvailable());
  // A pending break answers the read with an empty keystroke instead of blocking, and stays
  // pending until it is cleared.
  const KeyStroke key = machine_->ReadKey();
  EXPECT_EQ(key.character, 0);
  EXPECT_EQ(key.scanCode, 0);
  machine_->ClearBreakRequest();
  EXPECT_FALSE(machine_->BreakRequested());
}

TEST_F(TerminalMachineTest, KeysTypedTogetherArriveInOrder) {
  // Five bytes make three keys: a, the three-byte sequence for Up, and Enter.
  ASSERT_EQ(write(master_, "a\x1b[A\r", 5), 5);
  DrainScreen();
  const KeyStroke expected[] = {{'a', 30}, {0, 72}, {13, 28}};
  for (const KeyStroke& want : expected) {
    const KeyStroke got = machine_->ReadKey();
    EXPECT_EQ(got.character, want.character);
    EXPECT_EQ(got.scanCode, want.scanCode);
  }
  EXPECT_FALSE(machine_->KeyAvailable());
}

TEST_F(TerminalMachineTest, TheTimerInterruptRunsDuringDelays) {
  // The low word of the BIOS tick count, which the timer interrupt advances.
  auto ticks = [&] { return machine_->ReadWord(0x40, 0x6C); };
  const uint16_t before = ticks();
  machine_->Delay(330000);  // six ticks of 54.9 ms
  // The cast keeps the difference right when the word wraps: from 0xFFFE to 0x0002 is 4 ticks. The
  // lower bound of 5 allows for starting in the middle of a tick.
  const int passed = static_cast<uint16_t>(ticks() - before);
  EXPECT_GE(passed, 5);
  EXPECT_LE(passed, 12);  // more only if the machine was too busy to wake in time
}

}  // namespace
}  // namespace velko
