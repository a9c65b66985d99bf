// appgen and loader served as a bulletin board's door by real tools: socat
// as the board (a stdio door on a loopback port), Debian's telnet as the
// caller in a pseudo-terminal read as a CP437 terminal; and a DOOR32.SYS
// socket door, where the test is the board that hands over the accepted
// socket. The saved file must be the headless run's byte for byte; a caller
// who hangs up, runs out of time or stops typing ends the program through
// its abort path, with no partial file and no process left behind.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "appgen/dialogue/application_generator.h"
#include "platform/common/cp437.h"
#include "platform/door/ansi_bbs_keys.h"
#include "platform/door/telnet_filter.h"
#include "platform/headless/headless_machine.h"
#include "platform/terminal/colour_modes.h"
#include "platform/terminal/frame_encoder.h"
#include "platform/terminal/input_character_set.h"
#include "platform/terminal/key_decoder.h"
#include "tests/door/door_rig.h"
#include "tests/support/descriptor_limit.h"
#include "tests/support/emulation.h"
#include "tests/support/failing_save_directory.h"

namespace velko::door_test {
namespace {

namespace fs = std::filesystem;
using e2e::PtyHarness;

constexpr const char* kDown = "\x1b[B";
constexpr const char* kUp = "\x1b[A";
constexpr const char* kRight = "\x1b[C";

// A whole application as the caller's terminal sends it, in steps, each
// with the text that shows its screen has come.
struct Step {
  std::string keys;
  const char* screen;
};

std::string Enters(int count) { return std::string(static_cast<size_t>(count), '\r'); }

std::string Lefts(int count) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += "\x1b[D";
  return keys;
}

std::vector<Step> ArtistApplication(const std::string& handle) {
  return {
      {"x", "Real Name"},
      // A typo taken back with Backspace; the real name's first word put in
      // front, in the insert mode every field starts in, with a CP437
      // character typed as its byte; the city's first letter overwritten
      // after the ANSI-BBS Insert key (CSI @).
      {handle + "q\x08\r" + "Smith" + Lefts(5) + "Zo\x89 \r" + "\r\r" + "Rome" + Lefts(4) +
           "\x1b[@D\r" + Enters(4),
       "ACiD"},
      {"old crew\r" + Enters(8), "Quit And Save"},
      {std::string(kDown) + kUp + kDown + "\r", "# Per Month"},
      {"Paint Program\r5 years\r3\r9\r\r" + std::string(kRight) + "\r\rLove ANSI\r\r",
       "Quit And Save"},
  };
}

std::string QuitAndSave() {
  std::string keys;
  for (int i = 0; i < 5; ++i) keys += kDown;
  return keys + "\r";
}

// The headless run of the same keys: the application file it saves.
std::string HeadlessFile(const std::vector<Step>& steps, const std::string& handle) {
  std::string bytes;
  for (const Step& step : steps) bytes += step.keys;
  bytes += QuitAndSave();
  KeyDecoder decoder(SingleByteInput::Cp437(), MapAnsiBbsKeyUnit);
  std::vector<DecodedKey> keys;
  decoder.Feed(bytes, 0, keys);
  decoder.Expire(1000000, keys);
  ScratchDirectory directory;
  HeadlessMachine machine;
  machine.Files().SetDirectory(directory.Path().string());
  for (const DecodedKey& key : keys) machine.PressKey(key.key.character, key.key.scanCode);
  ApplicationGenerator program(machine);
  const HeadlessOutcome outcome = RunHeadless(machine, [&] { program.Run(); });
  EXPECT_EQ(outcome.end, HeadlessOutcome::End::kTerminated);
  return ReadWhole(directory / (handle + ".VLK"));
}

// The title picture as the headless PC shows it.
std::unique_ptr<HeadlessMachine> HeadlessTitle() {
  auto machine = std::make_unique<HeadlessMachine>();
  ApplicationGenerator program(*machine);
  RunHeadless(*machine, [&] { program.Run(); });  // stops at the title's key wait
  return machine;
}

// Every cell of the title picture (rows 0-23; the tagline is random) as the
// caller's terminal shows it: the CP437 glyph, the colours, the blink bit.
void ExpectTitleShownExactly(const PtyHarness& caller) {
  const auto title = HeadlessTitle();
  const GlyphTable glyphs = GlyphTable::Cp437();
  for (uint8_t row = 0; row < 24; ++row) {
    for (uint8_t column = 0; column < 80; ++column) {
      const uint8_t sent = static_cast<uint8_t>(glyphs.glyphs[title->Character(column, row)][0]);
      std::string want;
      AppendUtf8(want, sent == ' ' ? U' ' : Cp437ToUnicode(sent));
      const std::string shown = caller.CellText(column, row);
      ASSERT_EQ(shown.empty() ? " " : shown, want) << "cell " << int(column) << "," << int(row);
      const uint8_t attribute = title->Attribute(column, row);
      ASSERT_EQ(caller.Background(column, row).index, AnsiFromPcColour((attribute >> 4) & 7))
          << "cell " << int(column) << "," << int(row);
      if (want != " ") {
        ASSERT_EQ(caller.Foreground(column, row).index, AnsiFromPcColour(attribute & 0x0F))
            << "cell " << int(column) << "," << int(row);
        ASSERT_EQ(caller.Blink(column, row), (attribute & 0x80) != 0);
      }
    }
  }
}

// The title shows its tagline on the bottom row while it waits for a key.
template <typename Caller>
bool WaitForTitle(Caller& caller) {
  return caller.WaitUntil([&] { return !caller.RowText(24).empty(); }, kScreenTimeout);
}

void Type(PtyHarness& caller, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    caller.Send(step.keys);
    ASSERT_TRUE(caller.WaitForText(step.screen, kScreenTimeout)) << caller.ScreenText();
  }
}

// What a save directory may hold after a run: nothing, or (when the run may
// have saved) the whole application under its name; never a temporary file.
void ExpectNoPartialFile(const ScratchDirectory& saves, bool maySave, const std::string& name) {
  const auto names = saves.Names();
  if (maySave && names == std::set<std::string>{name}) {
    const std::string file = ReadWhole(saves / name);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 71) << file;
    EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
    return;
  }
  EXPECT_TRUE(names.empty()) << "left: " << (names.empty() ? "" : *names.begin());
}

class StdioDoor : public ::testing::Test {
 protected:
  // The door on a port of its own; environment ("NAME=value") for it first.
  std::unique_ptr<SocatBoard> Serve(const std::vector<std::string>& environment = {},
                                    const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv;
    if (!environment.empty()) {
      argv.push_back("/usr/bin/env");
      argv.insert(argv.end(), environment.begin(), environment.end());
    }
    argv.insert(argv.end(),
                {APPGEN_PATH, "--door", "--telnet", "--save-dir", saves_.Path().string()});
    argv.insert(argv.end(), options.begin(), options.end());
    return std::make_unique<SocatBoard>(scratch_, argv);
  }

  ScratchDirectory scratch_;
  ScratchDirectory saves_;
};

TEST_F(StdioDoor, ACallerAppliesOverTelnetAndTheFileIsTheHeadlessRunsByteForByte) {
  const auto board = Serve();
  const auto caller = TelnetCaller(board->Port());
  ASSERT_TRUE(WaitForTitle(*caller)) << caller->ScreenText();
  ExpectTitleShownExactly(*caller);
  const std::vector<Step> steps = ArtistApplication("Nyx");
  Type(*caller, steps);
  if (HasFatalFailure()) return;
  caller->Send(QuitAndSave());
  ASSERT_TRUE(caller->WaitForText("Application Saved!", kScreenTimeout)) << caller->ScreenText();
  EXPECT_EQ(board->DoorExitCode(kScreenTimeout), 0) << board->DoorErrors() << board->BoardErrors();
  EXPECT_EQ(caller->RowText(0), "Application Saved!");
  // telnet ends once the door has closed the connection.
  ASSERT_TRUE(caller->WaitForExit(kScreenTimeout).has_value());
  const std::string file = ReadWhole(saves_ / "Nyx.VLK");
  EXPECT_EQ(file, HeadlessFile(steps, "Nyx"));
  EXPECT_NE(file.find("Real Name: Zo\x89 Smith\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("City: Dome\r\n"), std::string::npos) << file;
  EXPECT_EQ(saves_.Names(), std::set<std::string>{"Nyx.VLK"});
  // Without a drop file the session is named by the door's process.
  const std::string log = board->DoorErrors();
  EXPECT_TRUE(log.starts_with("door (pid ")) << log;
  EXPECT_NE(log.find("): saved " + (saves_ / "Nyx.VLK").string() + "\n"), std::string::npos) << log;
}

// The caller's telnet killed at a random moment of each part of the run: the
// door notices the hang-up, takes the abort path (exit code 0) and leaves no
// partial file. During the save (slowed down by a second, the caller gone
// once the temporary file is there) the save is not stopped half-way: the
// file is put in place whole and the run ends as saved.
enum class Moment { kTitle, kForm, kMenu, kSave };

std::string MomentName(Moment moment) {
  switch (moment) {
    case Moment::kTitle:
      return "AtTheTitle";
    case Moment::kForm:
      return "InAForm";
    case Moment::kMenu:
      return "InTheMenu";
    case Moment::kSave:
      return "DuringTheSave";
  }
  return "";
}

void PrintTo(Moment moment, std::ostream* out) { *out << MomentName(moment); }

bool SaveUnderWay(const ScratchDirectory& saves) {
  for (const std::string& name : saves.Names()) {
    if (name.starts_with(".Nyx.VLK.") && name.ends_with(".tmp")) return true;
  }
  return false;
}

// The door's environment for a save whose first write waits that long.
std::vector<std::string> SlowSave(int milliseconds) {
  return {"LD_PRELOAD=" SAVE_WATCH_PRELOAD_PATH, "ASAN_OPTIONS=verify_asan_link_order=0",
          "VELKO_SAVE_DELAY_MS=" + std::to_string(milliseconds)};
}

class StdioDoorHangUp : public StdioDoor, public ::testing::WithParamInterface<Moment> {};

TEST_P(StdioDoorHangUp, TheAbortPathRunsAndNoPartialFileIsLeft) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  auto moment = [&](int most) {
    return std::chrono::microseconds(std::uniform_int_distribution<int>(0, most)(random));
  };
  const auto board = GetParam() == Moment::kSave ? Serve(SlowSave(1000)) : Serve();
  const auto caller = TelnetCaller(board->Port());
  ASSERT_TRUE(WaitForTitle(*caller)) << caller->ScreenText();
  const std::vector<Step> steps = ArtistApplication("Nyx");
  switch (GetParam()) {
    case Moment::kTitle:
      std::this_thread::sleep_for(moment(800000));
      break;
    case Moment::kForm:
      Type(*caller, {steps[0]});
      caller->Send("Ny");
      std::this_thread::sleep_for(moment(200000));
      break;
    case Moment::kMenu:
      Type(*caller, {steps[0], steps[1], steps[2]});
      caller->Send(kDown);
      std::this_thread::sleep_for(moment(500000));
      break;
    case Moment::kSave:
      Type(*caller, {steps[0], steps[1], steps[2]});
      caller->Send(QuitAndSave());
      ASSERT_TRUE(caller->WaitUntil([&] { return SaveUnderWay(saves_); }, kScreenTimeout))
          << "the save did not begin";
      std::this_thread::sleep_for(moment(300000));
      break;
  }
  if (HasFatalFailure()) return;
  caller->SendSignal(SIGKILL);
  EXPECT_EQ(board->DoorExitCode(kScreenTimeout), 0) << board->DoorErrors() << board->BoardErrors();
  const std::string log = board->DoorErrors();
  if (GetParam() != Moment::kSave) {
    EXPECT_NE(log.find("the caller hung up"), std::string::npos) << log;
  } else {
    EXPECT_EQ(saves_.Names(), std::set<std::string>{"Nyx.VLK"});
    EXPECT_NE(log.find("saved " + (saves_ / "Nyx.VLK").string()), std::string::npos) << log;
  }
  ExpectNoPartialFile(saves_, GetParam() == Moment::kSave, "Nyx.VLK");
}

INSTANTIATE_TEST_SUITE_P(Moments, StdioDoorHangUp,
                         ::testing::Values(Moment::kTitle, Moment::kForm, Moment::kMenu,
                                           Moment::kSave),
                         [](const auto& info) { return MomentName(info.param); });

// The time the board gave the caller, and a caller who stops typing: a
// notice under "Program Aborted...", exit code 0, nothing saved.
TEST_F(StdioDoor, TimeRunningOutAndIdlenessEndTheSessionWithANotice) {
  struct Case {
    std::vector<std::string> options;
    const char* notice;
    const char* log;
  };
  const Case cases[] = {
      {{"--time-left", "2"}, "Your time on the board is up.", "the caller's time ran out"},
      {{"--idle-timeout", "2"}, "No key for 2 seconds: the door closes.", "no key for 2 seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    ScratchDirectory scratch;
    std::vector<std::string> argv = {APPGEN_PATH, "--door", "--telnet", "--save-dir",
                                     saves_.Path().string()};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    SocatBoard board(scratch, argv);
    const auto caller = TelnetCaller(board.Port());
    ASSERT_TRUE(WaitForTitle(*caller)) << caller->ScreenText();
    caller->Send("x");
    ASSERT_TRUE(caller->WaitForText("Real Name", kScreenTimeout)) << caller->ScreenText();
    caller->Send("Ny");
    ASSERT_TRUE(caller->WaitForText(c.notice, kScreenTimeout)) << caller->ScreenText();
    EXPECT_EQ(caller->RowText(0), "Program Aborted...");
    EXPECT_EQ(caller->RowText(1), c.notice);
    EXPECT_EQ(board.DoorExitCode(kScreenTimeout), 0) << board.DoorErrors() << board.BoardErrors();
    EXPECT_NE(board.DoorErrors().find(c.log), std::string::npos) << board.DoorErrors();
    EXPECT_TRUE(saves_.Names().empty());
  }
}

// Ctrl-C typed by the caller is the break: the abort path, nothing saved,
// and the session not counted as a hang-up.
TEST_F(StdioDoor, CtrlCInAFormAborts) {
  const auto board = Serve();
  const auto caller = TelnetCaller(board->Port());
  ASSERT_TRUE(WaitForTitle(*caller)) << caller->ScreenText();
  caller->Send("x");
  ASSERT_TRUE(caller->WaitForText("Real Name", kScreenTimeout)) << caller->ScreenText();
  caller->Send("Ny\x03");
  ASSERT_TRUE(caller->WaitForText("Program Aborted...", kScreenTimeout)) << caller->ScreenText();
  EXPECT_EQ(caller->RowText(0), "Program Aborted...");
  EXPECT_EQ(caller->RowText(1), "");
  EXPECT_EQ(board->DoorExitCode(kScreenTimeout), 0) << board->DoorErrors() << board->BoardErrors();
  EXPECT_EQ(board->DoorErrors(), "");
  EXPECT_TRUE(saves_.Names().empty());
}

// The idle time running out while the file is being written: too late to
// stop the save, which puts the file in place whole; the caller is told
// "Application Saved!", the truth, with no notice of a door closing early.
TEST_F(StdioDoor, ALimitReachedDuringTheSaveLetsItFinishAndEndAsSaved) {
  const auto board = Serve(SlowSave(2500), {"--idle-timeout", "1"});
  const auto caller = TelnetCaller(board->Port());
  ASSERT_TRUE(WaitForTitle(*caller)) << caller->ScreenText();
  const std::vector<Step> steps = ArtistApplication("Nyx");
  Type(*caller, {steps[0], steps[1], steps[2]});
  if (HasFatalFailure()) return;
  caller->Send(QuitAndSave());
  ASSERT_TRUE(caller->WaitForText("Application Saved!", kScreenTimeout)) << caller->ScreenText();
  EXPECT_EQ(board->DoorExitCode(kScreenTimeout), 0) << board->DoorErrors() << board->BoardErrors();
  EXPECT_EQ(caller->RowText(0), "Application Saved!");
  EXPECT_EQ(caller->RowText(1), "");
  EXPECT_EQ(saves_.Names(), std::set<std::string>{"Nyx.VLK"});
  const std::string file = ReadWhole(saves_ / "Nyx.VLK");
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 71);
  const std::string log = board->DoorErrors();
  EXPECT_NE(log.find("no key for 1 second"), std::string::npos) << log;
  EXPECT_NE(log.find("saved"), std::string::npos) << log;
}

// The intro as a logon screen: played to the caller, stopped by a hang-up
// with the code of a break (255).
TEST_F(StdioDoor, TheIntroPlaysAsALogonScreenAndEndsOnAHangUp) {
  ScratchDirectory scratch;
  SocatBoard board(scratch, {LOADER_PATH, "--door", "--telnet"});
  const auto caller = TelnetCaller(board.Port());
  ASSERT_TRUE(caller->WaitUntil(
      [&] {
        for (int row = 0; row < 25; ++row) {
          if (caller->RowText(row).find("VELKO") != std::string::npos) return true;
        }
        return false;
      },
      kScreenTimeout))
      << caller->ScreenText();
  caller->SendSignal(SIGKILL);
  EXPECT_EQ(board.DoorExitCode(kScreenTimeout), 255) << board.DoorErrors() << board.BoardErrors();
}

// Behind OpenSSH, as a board's ssh front offers the door (ForceCommand): with
// a pty on the board's side (ssh -tt; the door's standard input is then a
// terminal, which it puts in raw mode for the session) and without (ssh -T;
// pipes), the typical application saves the headless run's file byte for
// byte.
TEST(SshDoor, TheTypicalApplicationOverSshSavesTheSameFile) {
  const std::string missing = SshBoard::Missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  // An sshd of a user's own cannot give a session a terminal: it must hand
  // the pty to the tty group, which only root may do (it ends the session).
  const bool sshdGivesPtys = geteuid() == 0;
  for (const bool pty : {true, false}) {
    if (pty && !sshdGivesPtys) continue;
    SCOPED_TRACE(pty ? "ssh -tt" : "ssh -T");
    ScratchDirectory scratch;
    ScratchDirectory saves;
    SshBoard board(scratch, {APPGEN_PATH, "--door", "--save-dir", saves.Path().string()});
    e2e::PtyOptions options;
    options.argv = board.ClientArgv(pty);
    options.env = {"TERM=ansi", "LC_ALL=C"};
    options.cp437Output = true;
    // Without a pty of its own at the board's end, ssh leaves the caller's
    // terminal as it finds it: raw, as a BBS terminal program keeps it.
    options.rawAtStart = !pty;
    PtyHarness caller(options);
    ASSERT_TRUE(WaitForTitle(caller)) << caller.ScreenText() << board.ServerLog();
    const std::vector<Step> steps = ArtistApplication("Nyx");
    Type(caller, steps);
    if (HasFatalFailure()) return;
    caller.Send(QuitAndSave());
    ASSERT_TRUE(caller.WaitForText("Application Saved!", kScreenTimeout)) << caller.ScreenText();
    const auto status = caller.WaitForExit(kScreenTimeout);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0) << caller.ErrorOutput() << board.ServerLog();
    EXPECT_EQ(ReadWhole(saves / "Nyx.VLK"), HeadlessFile(steps, "Nyx"));
  }
  if (!sshdGivesPtys) {
    GTEST_SKIP() << "ssh -tt not tried: an sshd started by a user cannot give the session a "
                    "pty (only root may hand it to the tty group); ssh -T passed";
  }
}

// The DOOR32.SYS door: the board (here the test) accepts the caller and
// hands the socket over by its number.
class SocketDoor : public ::testing::Test {
 protected:
  // Starts the program on the next caller of the listener.
  std::unique_ptr<Child> StartOnNextCaller(const std::string& program, const std::string& handle,
                                           uint32_t minutesLeft = 30, uint32_t node = 1,
                                           const std::string& errors = "") {
    const int socket = listener_.Accept(kScreenTimeout);
    if (socket < 0) return nullptr;
    const fs::path dropFile = scratch_ / ("DOOR32-" + std::to_string(node) + ".SYS");
    WriteDropFile(dropFile, socket, handle, minutesLeft, node);
    Child::Setup setup;
    setup.argv = {program, "--dropfile", dropFile.string()};
    if (program == APPGEN_PATH) {
      setup.argv.push_back("--save-dir");
      setup.argv.push_back(saves_.Path().string());
    }
    setup.inherited = socket;
    setup.errorFile = errors.empty() ? (scratch_ / "errors").string() : errors;
    auto child = std::make_unique<Child>(setup);
    close(socket);  // the door has it now
    return child;
  }

  std::unique_ptr<SocketCaller> Connect() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(listener_.Port()));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return nullptr;
    return std::make_unique<SocketCaller>(fd);
  }

  static void ToTheMenu(SocketCaller& caller, const std::string& handle,
                        const std::string& realName) {
    ASSERT_TRUE(WaitForTitle(caller)) << caller.ScreenText();
    caller.Send("x");
    ASSERT_TRUE(caller.WaitForText("Real Name", kScreenTimeout)) << caller.ScreenText();
    caller.Send(handle + "\r" + realName + "\r" + Enters(7));
    ASSERT_TRUE(caller.WaitForText("ACiD", kScreenTimeout)) << caller.ScreenText();
    caller.Send(Enters(9));
    ASSERT_TRUE(caller.WaitForText("Quit And Save", kScreenTimeout)) << caller.ScreenText();
  }

  ScratchDirectory scratch_;
  ScratchDirectory saves_;
  Listener listener_;
};

TEST_F(SocketDoor, ATelnetCallerAppliesOnTheInheritedSocket) {
  const auto caller = TelnetCaller(listener_.Port());
  const auto door = StartOnNextCaller(APPGEN_PATH, "Nyx");
  ASSERT_TRUE(door);
  ASSERT_TRUE(WaitForTitle(*caller)) << caller->ScreenText();
  const std::vector<Step> steps = ArtistApplication("Nyx");
  Type(*caller, steps);
  if (HasFatalFailure()) return;
  caller->Send(QuitAndSave());
  ASSERT_TRUE(caller->WaitForText("Application Saved!", kScreenTimeout)) << caller->ScreenText();
  const auto status = door->Wait(kScreenTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->signalled);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(ReadWhole(saves_ / "Nyx.VLK"), HeadlessFile(steps, "Nyx"));
  EXPECT_NE(ReadWhole(scratch_ / "errors").find("door (node 1, Nyx): saved"), std::string::npos)
      << ReadWhole(scratch_ / "errors");
}

TEST_F(SocketDoor, NoMinutesLeftEndsTheSessionAtOnce) {
  const auto caller = Connect();
  ASSERT_TRUE(caller);
  const auto door = StartOnNextCaller(APPGEN_PATH, "Nyx", 0);
  ASSERT_TRUE(door);
  ASSERT_TRUE(caller->WaitForText("Your time on the board is up.", kScreenTimeout))
      << caller->ScreenText();
  EXPECT_EQ(caller->RowText(0), "Program Aborted...");
  const auto status = door->Wait(kScreenTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(caller->WaitForClose(kScreenTimeout));
  EXPECT_TRUE(saves_.Names().empty());
}

// A reset from the caller in a form: the abort path, exit code 0.
TEST_F(SocketDoor, AResetConnectionIsAHangUp) {
  auto caller = Connect();
  ASSERT_TRUE(caller);
  const auto door = StartOnNextCaller(APPGEN_PATH, "Nyx");
  ASSERT_TRUE(door);
  ASSERT_TRUE(WaitForTitle(*caller)) << caller->ScreenText();
  caller->Send("x");
  ASSERT_TRUE(caller->WaitForText("Real Name", kScreenTimeout)) << caller->ScreenText();
  caller->Send("Ny");
  caller->HangUp(true);
  const auto status = door->Wait(kScreenTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->signalled);
  EXPECT_EQ(status->code, 0);
  EXPECT_NE(ReadWhole(scratch_ / "errors").find("hung up"), std::string::npos);
  EXPECT_TRUE(saves_.Names().empty());
}

// Two nodes, one handle, "Quit And Save" at the same moment: both files
// kept, the first under the handle's name, the second under NAME~1.
TEST_F(SocketDoor, TwoNodesSavingTheSameHandleAtOnceLoseNothing) {
  const auto first = Connect();
  ASSERT_TRUE(first);
  const auto firstDoor = StartOnNextCaller(APPGEN_PATH, "Nyx", 30, 1, (scratch_ / "1").string());
  const auto second = Connect();
  ASSERT_TRUE(second);
  const auto secondDoor = StartOnNextCaller(APPGEN_PATH, "Nyx", 30, 2, (scratch_ / "2").string());
  ASSERT_TRUE(firstDoor && secondDoor);
  ToTheMenu(*first, "Nyx", "Ann One");
  ToTheMenu(*second, "Nyx", "Ann Two");
  if (HasFatalFailure()) return;
  first->Send(QuitAndSave());
  second->Send(QuitAndSave());
  for (Child* door : {firstDoor.get(), secondDoor.get()}) {
    const auto status = door->Wait(kScreenTimeout);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
  }
  ASSERT_EQ(saves_.Names(), (std::set<std::string>{"Nyx.VLK", "Nyx~1.VLK"}));
  const std::string a = ReadWhole(saves_ / "Nyx.VLK");
  const std::string b = ReadWhole(saves_ / "Nyx~1.VLK");
  EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 71);
  EXPECT_EQ(std::count(b.begin(), b.end(), '\n'), 71);
  const bool oneThenTwo = a.find("Real Name: Ann One\r\n") != std::string::npos &&
                          b.find("Real Name: Ann Two\r\n") != std::string::npos;
  const bool twoThenOne = a.find("Real Name: Ann Two\r\n") != std::string::npos &&
                          b.find("Real Name: Ann One\r\n") != std::string::npos;
  EXPECT_TRUE(oneThenTwo || twoThenOne) << a << b;
}

// A caller whose terminal takes UTF-8 (it answers the door's question at
// connect) gets the PC's glyphs as UTF-8 and types UTF-8; one that answers
// nothing gets CP437; --charset forces either. The typical application
// saves the same file byte for byte in each.
TEST_F(SocketDoor, UtfEightAndCp437CallersSaveTheSameFile) {
  struct Case {
    const char* name;
    bool utf8Terminal;
    bool answers;
    std::vector<std::string> options;
    bool utf8;  // the door's choice
  };
  const Case cases[] = {
      {"a UTF-8 terminal, found out", true, true, {}, true},
      {"a CP437 terminal that answers nothing", false, false, {}, false},
      {"a silent UTF-8 terminal, told by the option", true, false, {"--charset", "utf8"}, true},
      {"an answering UTF-8 terminal, told CP437", true, true, {"--charset", "cp437"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool utf8 = c.utf8;
    ScratchDirectory saves;
    const auto caller = Connect();
    ASSERT_TRUE(caller);
    if (c.utf8Terminal) caller->BeUtf8Terminal(c.answers);
    const int socket = listener_.Accept(kScreenTimeout);
    ASSERT_GE(socket, 0);
    const fs::path dropFile = scratch_ / "DOOR32.SYS";
    WriteDropFile(dropFile, socket, "Nyx");
    Child::Setup setup;
    setup.argv = {APPGEN_PATH, "--dropfile", dropFile.string(), "--save-dir",
                  saves.Path().string()};
    setup.argv.insert(setup.argv.end(), c.options.begin(), c.options.end());
    setup.inherited = socket;
    setup.errorFile = (scratch_ / "errors").string();
    Child door(setup);
    close(socket);
    ASSERT_TRUE(WaitForTitle(*caller)) << caller->ScreenText();
    // The title's frame as the terminal shows it: the right glyphs where
    // the door chose the terminal's own set.
    EXPECT_EQ(caller->ScreenText().find("\u2593\u2584\u2584\u2584") != std::string::npos,
              utf8 == c.utf8Terminal)
        << caller->ScreenText();
    const std::vector<Step> steps = ArtistApplication("Nyx");
    for (Step step : steps) {
      // "ë", typed as the terminal sends it.
      if (utf8) {
        for (size_t at = step.keys.find('\x89'); at != std::string::npos;
             at = step.keys.find('\x89', at)) {
          step.keys.replace(at, 1, "\xC3\xAB");
        }
      }
      caller->Send(step.keys);
      ASSERT_TRUE(caller->WaitForText(step.screen, kScreenTimeout)) << caller->ScreenText();
    }
    caller->Send(QuitAndSave());
    ASSERT_TRUE(caller->WaitForText("Application Saved!", kScreenTimeout)) << caller->ScreenText();
    const auto status = door.Wait(kScreenTimeout);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(ReadWhole(saves / "Nyx.VLK"), HeadlessFile(steps, "Nyx"));
  }
}

// A save that fails (the disk full, the directory turned read-only during
// the call): the caller sees the abort's screen, the exit code is the
// abort's, and the board's log has one line naming the handle, the
// directory and the reason.
TEST_F(SocketDoor, AFailedSaveIsInTheBoardsLog) {
  std::string skipped;
  for (const test::SaveFault fault : {test::SaveFault::kFull, test::SaveFault::kReadOnly}) {
    const std::string trigger = (scratch_ / "trigger").string();
    const fs::path dropFile = scratch_ / "DOOR32.SYS";
    const test::FailingSaveRun run = test::WithFailingSaveDirectory(
        fault, saves_.Path().string(), trigger,
        {APPGEN_PATH, "--dropfile", dropFile.string(), "--save-dir", saves_.Path().string()});
    SCOPED_TRACE(run.reason);
    if (!run.skip.empty()) {
      skipped = run.skip;
      continue;
    }
    const auto caller = Connect();
    ASSERT_TRUE(caller);
    const int socket = listener_.Accept(kScreenTimeout);
    ASSERT_GE(socket, 0);
    WriteDropFile(dropFile, socket, "Nyx");
    Child::Setup setup;
    setup.argv = run.argv;
    setup.inherited = socket;
    setup.errorFile = (scratch_ / "errors").string();
    Child door(setup);
    close(socket);
    ToTheMenu(*caller, "Nyx", "Ann Smith");
    if (HasFatalFailure()) return;
    std::ofstream{trigger}.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the change made
    caller->Send(QuitAndSave());
    ASSERT_TRUE(caller->WaitForText("Program Aborted...", kScreenTimeout)) << caller->ScreenText();
    const auto status = door.Wait(kScreenTimeout);
    fs::remove(trigger);
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(status->signalled);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(ReadWhole(scratch_ / "errors"), "door (node 1, Nyx): Nyx.VLK was not saved in " +
                                                  saves_.Path().string() + ": " + run.reason +
                                                  "\n");
  }
  if (!skipped.empty()) GTEST_SKIP() << "a read-only save directory not checked: " << skipped;
}

// What the board hands over is checked before the caller sees anything: a
// fault is one line on standard error and exit code 1.
TEST_F(SocketDoor, ADropFileThatNamesNoConnectionOfOursIsRefused) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  struct Case {
    const char* name;
    std::string dropFile;
    int inherited;
    std::string message;
  };
  const std::string rest = "\r\n38400\r\nBoard\r\n1\r\nAnn\r\nNyx\r\n10\r\n30\r\n1\r\n1\r\n";
  const Case cases[] = {
      {"a handle that is not open", "2\r\n57" + rest, -1, "57 is not open in this process"},
      {"a handle that is a pipe", "2\r\n" + std::to_string(pipeEnds[0]) + rest, pipeEnds[0],
       "is not a socket"},
      {"standard input, /dev/null", "2\r\n0" + rest, -1, "0 is not a socket"},
      {"a serial line", "1\r\n3" + rest, -1, "serial line"},
      {"a comm handle with words in it", "2\r\n5; rm -rf ~" + rest, -1, "line 2"},
      {"too few lines", "2\r\n5\r\n", -1, "has 2 lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dropFile = scratch_ / "DOOR32.SYS";
    {
      std::ofstream out(dropFile, std::ios::binary);
      out << c.dropFile;
    }
    Child::Setup setup;
    setup.argv = {APPGEN_PATH, "--dropfile", dropFile.string(), "--save-dir",
                  saves_.Path().string()};
    setup.inherited = c.inherited;
    setup.errorFile = (scratch_ / "errors").string();
    Child door(setup);
    const auto status = door.Wait(kScreenTimeout);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 1);
    const std::string errors = ReadWhole(scratch_ / "errors");
    EXPECT_NE(errors.find("appgen: "), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  // And the directory to save in must be there.
  Child::Setup setup;
  setup.argv = {APPGEN_PATH, "--door", "--save-dir", (saves_ / "missing").string()};
  setup.errorFile = (scratch_ / "errors").string();
  Child door(setup);
  const auto status = door.Wait(kScreenTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  EXPECT_NE(ReadWhole(scratch_ / "errors").find("does not exist"), std::string::npos);
}

// The peak resident memory of a running process, in kB (VmHWM).
long PeakResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// How many bytes wait in a socket for its reader, -1 when it cannot be told.
int Queued(int socket) {
  int queued = 0;
  return ioctl(socket, FIONREAD, &queued) == 0 ? queued : -1;
}

// One kind of flood over one kind of connection.
struct Flood {
  const char* name;
  std::string unit;
  bool pushedBack;  // the door stops taking it (its answers would pile up)
  bool overTcp;     // a DOOR32.SYS socket door; else a stdio door on a socket pair
};

std::string Label(const Flood& flood) {
  return std::string(flood.name) + (flood.overTcp ? "OverTcp" : "OverASocketPair");
}
void PrintTo(const Flood& flood, std::ostream* out) { *out << Label(flood); }

// A hostile caller floods the door in the Handle field, reading none of
// what the door sends meanwhile: the door holds its memory to a fixed bound
// (it takes no more input than the program uses, drops a flood and pushes
// back where its answers would pile up), and a key typed after the flood,
// once the caller pauses, is seen.
class DoorFloods : public ::testing::TestWithParam<Flood> {
 protected:
  static constexpr size_t kFloodBytes = size_t{64} << 20;

  // The door started on its connection, the caller's end in callerEnd_ and
  // the door's in doorEnd_.
  std::unique_ptr<Child> StartDoor() {
    Child::Setup setup;
    setup.errorFile = (scratch_ / "errors").string();
    if (!GetParam().overTcp) {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
      callerEnd_ = ends[0];
      doorEnd_ = ends[1];
      setup.argv = {APPGEN_PATH, "--door", "--telnet", "--save-dir", saves_.Path().string()};
      setup.standardInput = setup.standardOutput = doorEnd_;
    } else {
      callerEnd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(listener_.Port()));
      if (connect(callerEnd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return nullptr;
      }
      doorEnd_ = listener_.Accept(kScreenTimeout);
      if (doorEnd_ < 0) return nullptr;
      WriteDropFile(scratch_ / "DOOR32.SYS", doorEnd_, "Nyx");
      // Unpaced, as the socket pair: at the drop file's 38400 bps the
      // answers to the flood would take minutes to go out.
      setup.argv = {APPGEN_PATH,  "--dropfile",           (scratch_ / "DOOR32.SYS").string(),
                    "--save-dir", saves_.Path().string(), "--baud",
                    "0"};
      setup.inherited = doorEnd_;
    }
    return std::make_unique<Child>(setup);
  }

  // What the door owes the caller read, and the flood all read by the door
  // (a slow door is still dropping what the kernel queued, and keys sent
  // meanwhile are part of the flood); the door's end, kept until then to
  // see how much of the flood it has yet to read (the kernel queues
  // megabytes on a TCP loopback), is closed.
  void DrainTheFlood(SocketCaller& caller) {
    caller.ReadUntilQuiet(Milliseconds(500), std::chrono::seconds(60 * test::kEmulationSlowdown));
    const auto drained =
        std::chrono::steady_clock::now() + std::chrono::seconds(60 * test::kEmulationSlowdown);
    while (Queued(doorEnd_) > 0 && std::chrono::steady_clock::now() < drained) {
      caller.ReadUntilQuiet(Milliseconds(50), std::chrono::seconds(1));
    }
    EXPECT_EQ(Queued(doorEnd_), 0) << "the door has not read the whole flood";
    close(doorEnd_);
    doorEnd_ = -1;
  }

  void TearDown() override {
    if (doorEnd_ >= 0) close(doorEnd_);
  }

  ScratchDirectory scratch_;
  ScratchDirectory saves_;
  Listener listener_;
  int callerEnd_ = -1;  // the caller's SocketCaller closes it
  int doorEnd_ = -1;
};

TEST_P(DoorFloods, MemoryStaysBoundedAndTheNextKeyIsSeen) {
  const Flood& flood = GetParam();
  // The door's whole process, in a build without sanitizers (whose shadow
  // memory and quarantine are theirs, not the door's) and not under an
  // emulator (whose own memory is counted with the door's).
  [[maybe_unused]] constexpr long kMostPeakKilobytes = 8 * 1024;
  const std::unique_ptr<Child> door = StartDoor();
  ASSERT_TRUE(door) << "the caller could not connect to the door";
  SocketCaller caller(callerEnd_);
  ASSERT_TRUE(WaitForTitle(caller)) << caller.ScreenText();
  caller.Send("x");
  ASSERT_TRUE(caller.WaitForText("Real Name", kScreenTimeout)) << caller.ScreenText();
  const size_t sent =
      caller.Flood(flood.unit, kFloodBytes, Milliseconds(2000 * test::kEmulationSlowdown));
  if (flood.pushedBack) {
    EXPECT_LT(sent, kFloodBytes);
  } else {
    EXPECT_EQ(sent, kFloodBytes - kFloodBytes % flood.unit.size());
  }
  DrainTheFlood(caller);
  // A person's pause, then keys: the end of the Handle field, and text.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  caller.Send("\rZyx");
  ASSERT_TRUE(caller.WaitForText("Zyx", std::chrono::seconds(30 * test::kEmulationSlowdown)))
      << caller.ScreenText();
  const long peak = PeakResidentKilobytes(door->Pid());
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && \
    !defined(VELKO_TESTS_EMULATED)
  EXPECT_GT(peak, 0);
  EXPECT_LE(peak, kMostPeakKilobytes) << "peak resident memory " << peak << " kB";
#endif
  std::printf("%s: %zu bytes sent, the door's peak resident memory %ld kB\n", Label(flood).c_str(),
              sent, peak);
  caller.Send("\x03");
  const auto status = door->Wait(kScreenTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->signalled);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(saves_.Names().empty());
}

std::vector<Flood> Floods() {
  using namespace telnet;
  const Flood kinds[] = {
      {"Printable", "a", false, false},
      {"Nul", std::string(1, '\0'), false, false},
      {"IacDo99NeverRead", std::string{char(kIac), char(kDo), 99}, false, false},
      {"IacDo99IacDont99NeverRead",
       std::string{char(kIac), char(kDo), 99, char(kIac), char(kDont), 99}, true, false},
  };
  std::vector<Flood> floods;
  for (const bool overTcp : {false, true}) {
    for (Flood flood : kinds) {
      flood.overTcp = overTcp;
      floods.push_back(flood);
    }
  }
  return floods;
}

INSTANTIATE_TEST_SUITE_P(Kinds, DoorFloods, ::testing::ValuesIn(Floods()),
                         [](const auto& info) { return Label(info.param); });

// A stdio door whose caller is a socket pair on its standard input and a
// pipe on its standard output, closed by the test at will.
class StdioDoorOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input_), 0);
    ASSERT_EQ(pipe2(output_, O_CLOEXEC | O_NONBLOCK), 0);
  }
  void TearDown() override {
    for (const int fd : {input_[0], input_[1], output_[0], output_[1]}) {
      if (fd >= 0) close(fd);
    }
  }

  // The door started with this command line on those ends; the door's end
  // of the output is closed here once it has it.
  std::unique_ptr<Child> Start(std::vector<std::string> argv) {
    Child::Setup setup;
    setup.argv = std::move(argv);
    setup.standardInput = input_[1];
    setup.standardOutput = output_[1];
    setup.errorFile = (scratch_ / "errors").string();
    auto door = std::make_unique<Child>(setup);
    close(output_[1]);
    output_[1] = -1;
    return door;
  }
  // The caller's end of the output.
  void CloseOutput() {
    close(output_[0]);
    output_[0] = -1;
  }
  int Output() const { return output_[0]; }
  std::string Errors() const { return ReadWhole(scratch_ / "errors"); }

  ScratchDirectory scratch_;
  ScratchDirectory saves_;

 private:
  int input_[2] = {-1, -1};
  int output_[2] = {-1, -1};
};

// The caller's end of the output gone while the input stays open: the
// first picture's write fails (EPIPE), which is the hang-up, not a death by
// SIGPIPE.
TEST_F(StdioDoorOutput, AClosedOutputIsAHangUp) {
  CloseOutput();
  const auto door = Start({APPGEN_PATH, "--door", "--save-dir", saves_.Path().string()});
  const auto status = door->Wait(kScreenTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->signalled) << "killed by " << status->signal;
  EXPECT_EQ(status->code, 0);
  EXPECT_NE(Errors().find("hung up"), std::string::npos);
}

// With no descriptor left for the signal relay's pipe, the door says so in
// the log and ends before the caller is sent anything.
TEST_F(StdioDoorOutput, WithoutDescriptorsForSignalsItSaysSoAndSendsNothing) {
  if (test::kSanitizersNeedDescriptors) GTEST_SKIP() << test::kSanitizersNeedDescriptorsWhy;
  if (test::kEmulatorNeedsDescriptors) GTEST_SKIP() << test::kEmulatorNeedsDescriptorsWhy;
  const auto door = Start({"/bin/sh", "-c",
                           std::string(test::kOnlyTheStandardStreams) + "ulimit -n 4 && exec " +
                               APPGEN_PATH + " --door --save-dir " + saves_.Path().string()});
  const auto status = door->Wait(kScreenTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(Errors(), "door: cannot watch for signals: Too many open files\n");
  char byte;
  EXPECT_EQ(read(Output(), &byte, 1), 0) << "something was sent to the caller";
}

}  // namespace
}  // namespace velko::door_test
