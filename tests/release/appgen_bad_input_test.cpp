// The real appgen in a pty with hostile handles, hostile places to save in
// and hostile keys. The file name is the handle's first eight characters and
// ".VLK", in the current directory and nowhere else: a name that would leave
// it, is empty or only blanks, or meets a directory, takes the abort path
// ("Program Aborted...", exit 0, nothing written); a name that is fine is
// written whole, replacing a file or a symbolic link of that name without
// following the link; an unwritable or full disk aborts and leaves nothing.
// Keys a field does not use, broken escape sequences and invalid UTF-8 are
// ignored without losing a key typed around them.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "tests/release/appgen_driver.h"
#include "tests/release/terminal_checks.h"

namespace velko::release {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using e2e::Milliseconds;
using e2e::PtyHarness;

enum class Place {
  kEmpty,
  kFileThere,
  kSymlinkThere,
  kDirectoryThere,
  kReadOnly,
  kFull,                      // a tmpfs of its own, filled up (root only)
  kFillsUpWhileWriting,       // writes to the file fail after 100 bytes (LD_PRELOAD)
  kFillsUpOverAnEarlierFile,  // the same, with an earlier file at the name
  kPrivateFileThere,          // an earlier file with mode 0600
  kHardLinkedFileThere,       // an earlier file with a second name
  kStaleTemporaryThere,       // a temporary file of a save killed half-way, and a live one's
};

struct HandleCase {
  const char* name;
  std::string keys;  // as the terminal sends them, in the locale's character set
  Place place;
  std::string savedAs;      // the file's name on disk (UTF-8); "" when nothing is saved
  std::string handleLine;   // line 3 of the file, CP437
  std::string locale = "";  // LC_ALL, from the test locales; "" for C.UTF-8
};

std::ostream& operator<<(std::ostream& out, const HandleCase& c) { return out << c.name; }

constexpr const char* kOldContent = "an earlier application\r\n";

// A tmpfs of its own for the cases that need the file system to refuse:
// read-only, or full. Only root may mount one.
class OwnFileSystem {
 public:
  OwnFileSystem(const fs::path& at, bool readOnly, size_t bytes) : at_(at) {
    fs::create_directory(at_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    mounted_ = mount("tmpfs", at_.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~OwnFileSystem() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string error_;
};

// Fills the file system that holds the directory; returns the filler's size.
size_t Fill(const fs::path& filler) {
  std::ofstream out(filler, std::ios::binary);
  const std::string block(512, 'F');
  size_t written = 0;
  while (out.write(block.data(), block.size()) && out.flush()) written += block.size();
  return written;
}

// The id of a process that has ended and been reaped.
pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

class AppgenHandles : public ::testing::TestWithParam<HandleCase> {
 protected:
  // The directory the save goes to: the scratch directory, or for the
  // cases where the file system refuses, one of its own (read-only, or
  // full); the reason where this machine cannot give one.
  std::optional<std::string> PrepareDirectory(Place place) {
    work_ = scratch_.Path();
    if (place != Place::kReadOnly && place != Place::kFull) return std::nullopt;
    work_ = scratch_.Path() / "mounted";
    if (geteuid() == 0) {
      ownFileSystem_ = std::make_unique<OwnFileSystem>(work_, place == Place::kReadOnly, 64 * 1024);
      if (!ownFileSystem_->Mounted()) return "no tmpfs: " + ownFileSystem_->Error();
      if (place == Place::kFull) fillerSize_ = Fill(work_ / "filler");
    } else if (place == Place::kReadOnly) {
      fs::create_directory(work_);
      fs::permissions(work_, fs::perms::owner_read | fs::perms::owner_exec);
    } else {
      return "a full disk needs a tmpfs of its own, which only root may mount";
    }
    return std::nullopt;
  }

  // What the case has in the directory before the save.
  void PutWhatIsThere(const HandleCase& c) {
    target_ = work_ / (c.savedAs.empty() ? "Nyx.VLK" : c.savedAs);
    otherName_ = work_ / "other-name";
    // A save killed half-way: its process is gone. A running one: this one.
    staleTemporary_ = work_ / (".Nyx.VLK." + std::to_string(GonePid()) + ".00.tmp");
    const fs::path liveTemporary = work_ / (".Nyx.VLK." + std::to_string(getpid()) + ".00.tmp");
    switch (c.place) {
      case Place::kFileThere:
      case Place::kFillsUpOverAnEarlierFile:
        std::ofstream(target_, std::ios::binary) << kOldContent;
        break;
      case Place::kPrivateFileThere:
        std::ofstream(target_, std::ios::binary) << kOldContent;
        fs::permissions(target_, fs::perms::owner_read | fs::perms::owner_write);
        break;
      case Place::kHardLinkedFileThere:
        std::ofstream(target_, std::ios::binary) << kOldContent;
        fs::create_hard_link(target_, otherName_);
        break;
      case Place::kStaleTemporaryThere:
        std::ofstream(staleTemporary_, std::ios::binary) << "VELKO Applcation\r\n";
        std::ofstream(liveTemporary, std::ios::binary) << "VELKO Applcation\r\n";
        break;
      case Place::kSymlinkThere:
        std::ofstream(outside_, std::ios::binary) << kOldContent;
        fs::create_symlink(outside_, target_);
        break;
      case Place::kDirectoryThere:
        fs::create_directory(target_);
        std::ofstream(target_ / "inside", std::ios::binary) << kOldContent;
        break;
      default:
        break;
    }
  }

  // appgen's environment: a disk that fills up while the file is written,
  // and the case's locale.
  static std::vector<std::string> Environment(const HandleCase& c) {
    std::vector<std::string> env;
    if (c.place == Place::kFillsUpWhileWriting || c.place == Place::kFillsUpOverAnEarlierFile) {
      env = {"LD_PRELOAD=" DISK_FULL_PRELOAD_PATH, "ASAN_OPTIONS=verify_asan_link_order=0"};
    }
    if (!c.locale.empty()) {
      env.push_back("LOCPATH=" TEST_LOCALES_PATH);
      env.push_back("LC_ALL=" + c.locale);
    }
    return env;
  }

  // A save that failed says so in one line, once the terminal is back, with
  // the system's reason where the case knows it.
  void ExpectTheFailureSaidWhy(Place place, const std::string& errors) const {
    EXPECT_TRUE(errors.starts_with("appgen: ") && errors.ends_with("\n") &&
                errors.find(".VLK was not saved: ") != std::string::npos &&
                std::count(errors.begin(), errors.end(), '\n') == 1)
        << errors;
    const char* reason = place == Place::kFull                         ? "No space left on device"
                         : place == Place::kDirectoryThere             ? "Is a directory"
                         : place == Place::kReadOnly && ownFileSystem_ ? "Read-only file system"
                         : place == Place::kReadOnly                   ? "Permission denied"
                                                                       : nullptr;
    if (reason != nullptr) {
      EXPECT_TRUE(errors.ends_with(std::string(reason) + "\n")) << errors;
    }
  }

  // What was there before the save is as it was.
  void ExpectWhatWasThereKept(Place place) const {
    switch (place) {
      case Place::kPrivateFileThere:
        EXPECT_EQ(fs::status(target_).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
        break;
      case Place::kHardLinkedFileThere:
        EXPECT_EQ(ReadWhole(otherName_), kOldContent) << "the other name lost its content";
        break;
      case Place::kSymlinkThere:
        EXPECT_EQ(ReadWhole(outside_), kOldContent) << "written through the link";
        break;
      case Place::kDirectoryThere:
        EXPECT_TRUE(fs::is_directory(target_));
        EXPECT_EQ(ReadWhole(target_ / "inside"), kOldContent);
        break;
      case Place::kFillsUpOverAnEarlierFile:
        EXPECT_EQ(ReadWhole(target_), kOldContent) << "the earlier file was damaged";
        break;
      case Place::kFull:
        EXPECT_EQ(fs::file_size(work_ / "filler"), fillerSize_);
        break;
      default:
        break;
    }
  }

  ScratchDirectory scratch_;
  fs::path work_;
  const fs::path outside_ = scratch_.Path() / "outside-target";
  fs::path target_;
  fs::path otherName_;
  fs::path staleTemporary_;
  std::unique_ptr<OwnFileSystem> ownFileSystem_;
  size_t fillerSize_ = 0;
};

TEST_P(AppgenHandles, SavesWholeUnderTheNameOrAbortsWritingNothing) {
  const HandleCase& c = GetParam();
  if (const std::optional<std::string> why = PrepareDirectory(c.place)) GTEST_SKIP() << *why;
  PutWhatIsThere(c);
  if (!c.locale.empty()) {
    ASSERT_TRUE(fs::is_directory(fs::path(TEST_LOCALES_PATH) / c.locale)) << c.locale;
  }
  const auto before = DirectoryNames(work_);

  auto pty = StartAppgen(work_, Environment(c));
  ToTheMenu(*pty, c.keys);
  if (HasFatalFailure()) return;
  pty->Send(QuitAndSaveKeys());
  const auto status = pty->WaitForExit(kScreenTimeout);
  ASSERT_TRUE(status.has_value()) << pty->ScreenText();
  EXPECT_FALSE(status->signalled);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(TerminalLeftOver(*pty), "");

  auto after = DirectoryNames(work_);
  if (c.savedAs.empty()) {
    ExpectTheFailureSaidWhy(c.place, pty->ErrorOutput());
    EXPECT_EQ(EndShown(*pty), AppgenEnd::kAborted) << pty->ScreenText();
    EXPECT_EQ(after, before) << "something was written";
  } else {
    EXPECT_EQ(pty->ErrorOutput(), "");
    EXPECT_EQ(EndShown(*pty), AppgenEnd::kSaved) << pty->ScreenText();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target_))) << target_;
    const auto lines = CrLfLines(ReadWhole(target_));
    ASSERT_EQ(lines.size(), 71u);
    EXPECT_EQ(lines[2], c.handleLine);
    after.erase(c.savedAs);
    auto expected = before;
    expected.erase(c.savedAs);
    expected.erase(staleTemporary_.filename().string());
    EXPECT_EQ(after, expected) << "a temporary file or another name was left";
  }
  ExpectWhatWasThereKept(c.place);
}

const HandleCase kHandles[] = {
    {"Slash", "a/b", Place::kEmpty, "", ""},
    {"Backslash", "a\\b", Place::kEmpty, "", ""},
    {"DotDot", "..", Place::kEmpty, "", ""},
    {"DotDotSlash", "../Nyx", Place::kEmpty, "", ""},
    {"OnlyBlanks", "   ", Place::kEmpty, "", ""},
    {"Empty", "", Place::kEmpty, "", ""},
    // Control characters cannot be typed into a field: they are dropped.
    {"ControlCharacters", "N\x01y\x02x\x0b\x0e", Place::kEmpty, "Nyx.VLK", "Handle: Nyx"},
    {"ExactlyEight", "ABCDEFGH", Place::kEmpty, "ABCDEFGH.VLK", "Handle: ABCDEFGH"},
    {"TenCharacters", "ABCDEFGHIJ", Place::kEmpty, "ABCDEFGH.VLK", "Handle: ABCDEFGHIJ"},
    {"BlanksInside", "N y x", Place::kEmpty, "N y x.VLK", "Handle: N y x"},
    // CP437 in the file, UTF-8 on disk.
    {"HighCharacters", "Äëö∩░", Place::kEmpty, "Äëö∩░.VLK", "Handle: \x8E\x89\x94\xEF\xB0"},
    // Multi-byte sets whose trail bytes may be ASCII: 功 is A5 5C in BIG5,
    // 表 95 5C in Shift-JIS (neither has a CP437 form), and GB18030 writes
    // Ä, ë and ö as four bytes each with two digits among them.
    {"Big5TrailByteTypesNoBackslash", "N\xa5\x5cyx", Place::kEmpty, "Nyx.VLK", "Handle: Nyx",
     "zh_TW.BIG5"},
    {"ShiftJisTrailByteTypesNoBackslash", "N\x95\x5cyx", Place::kEmpty, "Nyx.VLK", "Handle: Nyx",
     "ja_JP.SJIS"},
    {"Gb18030CharactersTypeNoDigits", "N\x81\x30\x87\x32\x81\x30\x8a\x35\x81\x30\x8b\x32",
     Place::kEmpty, "NÄëö.VLK", "Handle: N\x8E\x89\x94", "zh_CN.GB18030"},
    // 丂 is 81 40 in GBK; in EUC-JP 8F B0 A1 is a character whose lead byte
    // is SS3 elsewhere, and α (CP437 0xE0) is A6 C1; in EUC-KR α is A5 E1.
    {"GbkTrailByteTypesNoAt", "N\x81\x40yx", Place::kEmpty, "Nyx.VLK", "Handle: Nyx", "zh_CN.GBK"},
    {"EucJpSingleShiftIsNoSequence", "N\x8f\xb0\xa1\xa6\xc1yx", Place::kEmpty, "Nαyx.VLK",
     "Handle: N\xE0yx", "ja_JP.EUC-JP"},
    {"EucKrCharacterTyped", "N\xa5\xe1yx", Place::kEmpty, "Nαyx.VLK", "Handle: N\xE0yx",
     "ko_KR.EUC-KR"},
    {"ReplacesAnEarlierFile", "Nyx", Place::kFileThere, "Nyx.VLK", "Handle: Nyx"},
    {"ReplacesASymlinkNeverFollowsIt", "Nyx", Place::kSymlinkThere, "Nyx.VLK", "Handle: Nyx"},
    {"KeepsAPrivateFilePrivate", "Nyx", Place::kPrivateFileThere, "Nyx.VLK", "Handle: Nyx"},
    {"LeavesAHardLinkedFileUnderItsOtherName", "Nyx", Place::kHardLinkedFileThere, "Nyx.VLK",
     "Handle: Nyx"},
    {"RemovesTheTemporaryFileOfASaveKilledHalfWay", "Nyx", Place::kStaleTemporaryThere, "Nyx.VLK",
     "Handle: Nyx"},
    {"DirectoryAtTheName", "Nyx", Place::kDirectoryThere, "", ""},
    {"ReadOnlyDirectory", "Nyx", Place::kReadOnly, "", ""},
    {"FullDisk", "Nyx", Place::kFull, "", ""},
    {"DiskFillsUpWhileWriting", "Nyx", Place::kFillsUpWhileWriting, "", ""},
    {"DiskFillsUpWhileReplacingAnEarlierFile", "Nyx", Place::kFillsUpOverAnEarlierFile, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Handles, AppgenHandles, ::testing::ValuesIn(kHandles),
                         [](const auto& info) { return std::string(info.param.name); });

// The file's data reaches the disk before it takes the name, and the
// directory entry after: a crash at any moment leaves the earlier file or
// the new one, whole.
TEST(AppgenSave, FlushesTheFileRenamesItThenFlushesTheDirectory) {
  ScratchDirectory scratch;
  const fs::path log = scratch.Path() / "steps";
  const fs::path work = scratch.Path() / "work";
  fs::create_directory(work);
  auto pty = StartAppgen(
      work, {"LD_PRELOAD=" SAVE_WATCH_PRELOAD_PATH, "ASAN_OPTIONS=verify_asan_link_order=0",
             "VELKO_SAVE_LOG=" + log.string()});
  ToTheMenu(*pty, "Nyx");
  if (::testing::Test::HasFatalFailure()) return;
  pty->Send(QuitAndSaveKeys());
  const auto status = pty->WaitForExit(kScreenTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(EndShown(*pty), AppgenEnd::kSaved) << pty->ScreenText();
  EXPECT_EQ(ReadWhole(log), "fsync file\nrename\nfsync directory\n");
}

// Keys that the fields do not use, sent between the letters of the real
// name: they must be ignored, and not one letter lost.
struct KeysCase {
  const char* name;
  std::vector<std::string> chunks;  // sent one after another, gap apart
  std::string realName = "Ann Smith";
  Milliseconds gap{100};
};

std::ostream& operator<<(std::ostream& out, const KeysCase& c) { return out << c.name; }

std::string EveryKeyWithModifiers() {
  std::string keys;
  for (const char* modifier : {"2", "3", "4", "5", "6", "7", "8"}) {
    for (char final : std::string("ABCDHFZPQRS")) keys += std::string("\x1b[1;") + modifier + final;
    for (const char* number : {"1", "2", "3", "4", "5", "6", "7", "8", "15", "24"}) {
      keys += std::string("\x1b[") + number + ";" + modifier + "~";
    }
    for (char final : std::string("ABCDHFM")) keys += std::string("\x1bO") + modifier + final;
    for (const char* code : {"9", "13", "27", "127", "97"}) {  // CSI u: Tab, Enter, Esc, BS, a
      keys += std::string("\x1b[") + code + ";" + modifier + "u";
    }
  }
  // Alt (Meta) with letters, Enter, Tab's neighbours and Backspace.
  for (const char* alt : {"\x1b"
                          "a",
                          "\x1b"
                          "Z",
                          "\x1b\r", "\x1b\x7f",
                          "\x1b"
                          "1",
                          "\x1bë"}) {
    keys += alt;
  }
  return keys;
}

class AppgenKeys : public ::testing::TestWithParam<KeysCase> {
 protected:
  ScratchDirectory scratch_;
};

TEST_P(AppgenKeys, IgnoredAndNothingTypedAroundThemIsLost) {
  const KeysCase& c = GetParam();
  auto pty = StartAppgen(scratch_.Path());
  ASSERT_TRUE(WaitForTitle(*pty)) << pty->ScreenText();
  pty->Send("x");
  ASSERT_TRUE(WaitForPersonalForm(*pty)) << pty->ScreenText();
  pty->Send("Nyx\r");
  for (const std::string& chunk : c.chunks) {
    pty->Send(chunk);
    pty->Pump(c.gap);
  }
  pty->Send("\r");
  for (int i = 0; i < 7; ++i) pty->Send("\r");
  ASSERT_TRUE(pty->WaitForText("ACiD", kScreenTimeout)) << pty->ScreenText();
  for (int i = 0; i < 9; ++i) pty->Send("\r");
  ASSERT_TRUE(WaitForMenu(*pty)) << pty->ScreenText();
  pty->Send(QuitAndSaveKeys());
  ASSERT_TRUE(pty->WaitForText("Application Saved!", kScreenTimeout)) << pty->ScreenText();
  const auto status = pty->WaitForExit(kScreenTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  const auto lines = CrLfLines(ReadWhole(scratch_.Path() / "Nyx.VLK"));
  ASSERT_EQ(lines.size(), 71u);
  EXPECT_EQ(lines[2], "Handle: Nyx");
  EXPECT_EQ(lines[3], "Real Name: " + c.realName);
  EXPECT_EQ(lines[4], "City: ") << "a key moved on to the next field";
}

const KeysCase kKeys[] = {
    {"EveryKeyWithModifiers", {"Ann" + EveryKeyWithModifiers() + " Smith"}},
    {"MalformedSequences",
     {"Ann\x1b[99;99~\x1b[?1;2c\x1b]11;rgb:0000/0000/0000\x07\x1bP1$r0m\x1b\\\x1b[[Z"
      "\x1bOz\x1b[1;2;3;4;5;6;7;8;9;10;11;12H Smith"}},
    // Half a second after its last byte a sequence cut short is dropped:
    // what is typed then is typed.
    {"TruncatedSequences",
     {"Ann\x1b[1;", " S", "\x1bO", "mi", "\x1b[", "th"},
     "Ann Smith",
     Milliseconds(600)},
    // Left on by another program: X10, SGR and urxvt reports.
    {"MouseReports", {"Ann\x1b[M !!\x1b[M#\x7f\xfe\x1b[<0;10;5M\x1b[<0;10;5m\x1b[32;10;5M Smith"}},
    {"EightBitCsi",
     {"Ann\x9b"
      "1;5A\x9b"
      "200~\xc2\x9b"
      "99~ Smith"}},
    // An arrow split by a slow line after its ESC had become Escape (which
    // does nothing in a field): the rest never types "[D".
    {"ArrowSplitAfterItsEscape", {"Ann", "\x1b", "[D", " Smith"}},
    // 100 KB of parameters over a second, ended by the Enter that follows.
    {"HugeUnterminatedCsi",
     {"Ann Smith\x1b[", std::string(10 * 1024, '7'), std::string(10 * 1024, '7'),
      std::string(10 * 1024, '7'), std::string(10 * 1024, '7'), std::string(10 * 1024, '7'),
      std::string(10 * 1024, '7'), std::string(10 * 1024, '7'), std::string(10 * 1024, '7'),
      std::string(10 * 1024, '7'), std::string(10 * 1024, '7')}},
    {"InvalidUtf8", {"A\xff\xfen\xc0\xafn\xed\xa0\x80 \xf8\x88\x80\x80\x80Smith"}},
    {"TruncatedUtf8", {"Ann\xe2\x82", " Smi\xc3", "th"}},
    {"TruncatedUtf8BeforeText", {"Ann\xe2\x82 Smi\xc3th"}},
    // Answers to the terminal queries broken by line noise: the noise is
    // dropped inside them, and nothing of theirs is typed.
    {"NoiseInsideAnswers",
     {"Ann\x1b]4;1;rgb:cd\0cd/0000/0000\x07\x1bP1$r2\x18 q\x1b\\\x1b[?62;\xff"
      "22c Smith"s}},
    // A title string that never ends, and the rest of the name typed after
    // it: held only as long as an answer could still end, then typed.
    {"UnendedControlString", {"Ann\x1b]0;title", " Smith"}},
    // A paste far longer than the field (45 characters) and the pty's buffer.
    {"PastedBurst", {"Ann Smith" + std::string(6000, 'z')}, "Ann Smith" + std::string(36, 'z')},
};

INSTANTIATE_TEST_SUITE_P(Keys, AppgenKeys, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether the slow line towards the program has held nothing back for
// quiet, within 20 seconds.
bool WaitUntilTheLineIsIdle(PtyHarness& pty, Milliseconds quiet) {
  auto idleSince = std::chrono::steady_clock::now();
  return pty.WaitUntil(
      [&] {
        const auto now = std::chrono::steady_clock::now();
        if (!pty.LineTowardsProgramEmpty()) idleSince = now;
        return now - idleSince >= quiet;
      },
      Milliseconds(20000));
}

// A slow link that holds back whatever follows an ESC for 200 ms: the
// terminal's answers to the queries at the start, and again when the forms
// shape the cursor, are answers still. The title stays until a key is
// pressed, and what is typed into the form is exactly what was typed. Both
// with 24-bit colour announced and where the terminal is asked for its 16
// palette entries, one answer (and one pause) each.
TEST(AppgenSlowLine, AnswersPausedAfterEveryEscapeStayAnswers) {
  for (const bool palette : {false, true}) {
    SCOPED_TRACE(palette ? "the palette asked for" : "24-bit colour announced");
    ScratchDirectory scratch;
    e2e::PtyOptions options;
    options.argv = {APPGEN_PATH};
    options.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    if (palette) {
      options.unsetEnv = {"COLORTERM"};
      options.reportedPalette = std::array<uint32_t, 16>{
          0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
          0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    } else {
      options.env.push_back("COLORTERM=truecolor");
    }
    options.workingDirectory = scratch.Path().string();
    options.pauseAfterEscape = Milliseconds(200);
    PtyHarness pty(options);
    ASSERT_TRUE(WaitForTitle(pty)) << pty.ScreenText();
    const std::string title = pty.ScreenText();
    // Every answer has come once the line has carried nothing for half a
    // second: a query that follows an answer (the check of a palette
    // write) goes out within milliseconds of it.
    ASSERT_TRUE(WaitUntilTheLineIsIdle(pty, Milliseconds(500)));
    EXPECT_TRUE(pty.ScreenText() == title) << "the title has gone:\n" << pty.ScreenText();
    pty.Send("x");
    ASSERT_TRUE(WaitForPersonalForm(pty)) << pty.ScreenText();
    pty.Send("Nyx\r");
    pty.Send("Ann Smith\r");
    const auto typed = [&] {
      const std::string screen = pty.ScreenText();
      return screen.find("Handle       :Nyx∙") != std::string::npos &&
             screen.find("Real Name    :Ann Smith∙") != std::string::npos;
    };
    EXPECT_TRUE(pty.WaitUntil(typed, kScreenTimeout)) << pty.ScreenText();
    pty.Send("\x03");
    ASSERT_TRUE(pty.WaitForText("Program Aborted...", kScreenTimeout)) << pty.ScreenText();
    ASSERT_TRUE(pty.WaitForExit(kScreenTimeout));
    EXPECT_EQ(TerminalLeftOver(pty), "");
  }
}

}  // namespace
}  // namespace velko::release
