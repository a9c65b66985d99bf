// Whole runs of the application generator on the headless PC, each driven by
// a key script: the application file byte for byte, the final screen, the
// exit code, and what the program leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "appgen/dialogue/application_generator.h"
#include "appgen/dialogue/taglines.h"
#include "platform/headless/headless_machine.h"
#include "tests/appgen/support/nothrow_allocations.h"
#include "tests/support/form_keys.h"
#include "tests/support/scratch_directory.h"

namespace velko {
namespace {

namespace fs = std::filesystem;

// The 71 lines of an application with nothing answered: every text answer
// empty and every Yes/No answer Yes.
std::vector<std::string> EmptyApplication() {
  return {
      "VELKO Applcation",
      "",
      "Handle: ",
      "Real Name: ",
      "City: ",
      "State: ",
      "Affils: ",
      "Voice Number: ",
      "Data Number: ",
      "Comments: ",
      "",
      "",
      "iCE: ",
      "ACiD: ",
      "CiA: ",
      "RZR: ",
      "THG: ",
      "TDT: ",
      "PTG: ",
      "FLT: ",
      "TGT: ",
      "",
      "Program: ",
      "Experience: ",
      "Number Per Month: ",
      "Rating: ",
      "RiP: Yes",
      "ANSi: Yes",
      "VGA: Yes",
      "Comments: ",
      "",
      "",
      "Experience: ",
      "Number Per Month: ",
      "Rating: ",
      "Red Box: ",
      "Beige Box: ",
      "ESS: ",
      "PBX: ",
      "Comments: ",
      "",
      "",
      "Experience: ",
      "Rating: ",
      "Language: ",
      "Graphics: Yes",
      "Sound: Yes",
      "Comm Routines: Yes",
      "Loaders: Yes",
      "Comments: ",
      "",
      "",
      "BBS #1: ",
      "BBS #2: ",
      "BBS #3: ",
      "Days To Send: ",
      "Phreak: Yes",
      "LD Calls: Yes",
      "Use PBX's: Yes",
      "Comments: ",
      "",
      "",
      "BBS Name: ",
      "BBS Affils: ",
      "Nets: ",
      "SysOp: ",
      "Age Of Files: ",
      "Number Of Users: ",
      "LD Callers: Yes",
      "Comments: ",
      "",
  };
}

std::string FileBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Line numbers as the file counts them, from 1.
void SetLine(std::vector<std::string>& lines, size_t number, const std::string& text) {
  // Replaces the whole line, so the text must repeat the label unless the line has none. at()
  // throws for a number past the end and also for 0, where the unsigned subtraction wraps to a
  // huge index.
  lines.at(number - 1) = text;
}

using key_code::kEnter;
using key_code::kEscape;
using key_code::kTab;

// Builds the keys of a run on the machine.
class Keys : public test::FormKeys<Keys> {
 public:
  // Holds no keys of its own: they go straight to the machine. A temporary Keys(ownMachine) is
  // therefore enough to queue a script before the run starts.
  explicit Keys(HeadlessMachine& machine) : machine_(machine) {}
  // Returns the derived type, as the other steps do, so machine-level keys and the form steps
  // inherited from FormKeys chain in one expression.
  Keys& Type(const std::string& text) {
    machine_.Type(text);
    return *this;
  }
  Keys& Key(uint8_t character) {
    machine_.PressKey(character);
    return *this;
  }
  // For keys without a character, such as the arrows. The program reads two codes for one such
  // key.
  Keys& Extended(uint8_t scanCode) {
    machine_.PressExtended(scanCode);
    return *this;
  }
  Keys& Break() {
    machine_.PressBreak();
    return *this;
  }
  // Queues nothing, so a script with snapshot points gives this machine the same keys as one
  // without.
  Keys& Snapshot() { return *this; }

 private:
  // Only borrowed: the machine must outlive this object.
  HeadlessMachine& machine_;
};

// Each test gets a fresh fixture with its own machine and scratch directory. The order is fixed:
// queue the keys, call Run once, then check, because the end checks compare with what SetUp and
// Run recorded beforehand.
class ApplicationRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to happen before the run, so that what the program creates lands in the scratch
    // directory and can be listed there.
    machine.Files().SetDirectory(directory_);
    // A palette that is not the adapter's default, so that restoring it
    // means something.
    for (uint8_t i = 0; i < 64; ++i) {
      // The index is written for each entry, then red, green and blue go to the data port in that
      // order. Entry 10 becomes 10, 53, 5. The values stay within the DAC's six bits, 0 to 63.
      machine.OutPort(io_port::kDacWriteIndex, i);
      machine.OutPort(io_port::kDacData, static_cast<uint8_t>(i));
      machine.OutPort(io_port::kDacData, static_cast<uint8_t>(63 - i));
      machine.OutPort(io_port::kDacData, static_cast<uint8_t>(i / 2));
    }
    // Recorded after the loop, so the end check demands this unusual palette back and not the
    // adapter's default.
    paletteBefore_ = Palette();
    timerVectorBefore_ = machine.GetInterruptVector(kTimerInterrupt);
  }
  HeadlessOutcome Run() {
    // Counted before the program object exists, so blocks taken by its constructor count as well
    // as those taken during the run.
    liveBlocksBefore_ = testing::LiveNothrowBlocks();
    // Kept in the fixture rather than in a local, because the end checks still ask the program for
    // its exit list after the run is over.
    program_ = std::make_unique<ApplicationGenerator>(machine);
    return RunHeadless(machine, [&] { program_->Run(); });
  }

  std::vector<std::string> DirectoryEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no particular order; sorting makes the list
    // comparable with a fixed vector.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string ReadFile(const std::string& name) const {
    // Binary, so that the CR LF pairs arrive unchanged on any host. A file that does not exist
    // reads as an empty string, which fails the comparison with an expected application.
    std::ifstream in(fs::path(directory_) / name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  void WriteFile(const std::string& name, const std::string& content) const {
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the file
    // is complete before the program runs.
    std::ofstream(fs::path(directory_) / name, std::ios::binary) << content;
  }
  // Gives 192 values, three for each of the 64 entries, so two snapshots compare with a plain ==.
  std::vector<uint8_t> Palette() const {
    std::vector<uint8_t> values;
    for (uint8_t i = 0; i < 64; ++i) {
      for (uint8_t c = 0; c < 3; ++c) values.push_back(machine.DacComponent(i, c));
    }
    return values;
  }
  std::string Blank(size_t count) const { return std::string(count, ' '); }

  // What both ends leave: one line of text at the top left on a cleared
  // screen, the palette and cursor shape as found, the exit procedures run.
  void ExpectEndScreen(const std::string& text, uint8_t cursorColumn, uint8_t cursorRow) {
    // The text may have at most 80 characters, since the subtraction is unsigned. Both end texts
    // have 18 and are padded with 62 blanks.
    EXPECT_EQ(machine.RowText(0), text + Blank(80 - text.size()));
    for (uint8_t row = 1; row < 25; ++row) {
      // ASSERT inside the loop stops at the first wrong row instead of reporting up to 24 of them.
      // It leaves this helper only; the calling test goes on.
      ASSERT_EQ(machine.RowText(row), Blank(80)) << "row " << int(row);
    }
    // The text in light grey; the cleared cells in whatever attribute was
    // current, always on black.
    for (uint8_t column = 0; column < text.size(); ++column) {
      ASSERT_EQ(machine.Attribute(column, 0), 0x07) << "column " << int(column);
    }
    for (uint8_t row = 0; row < 25; ++row) {
      for (uint8_t column = 0; column < 80; ++column) {
        // 0x70 selects the three background bits. 0x07 and 0x0F pass, while 0x17, grey on blue,
        // gives 0x10 and fails. The foreground of the cleared cells is left open.
        ASSERT_EQ(machine.Attribute(column, row) & 0x70, 0) << int(column) << "," << int(row);
      }
    }
    EXPECT_EQ(machine.GetCursorPosition().column, cursorColumn);
    EXPECT_EQ(machine.GetCursorPosition().row, cursorRow);
    EXPECT_EQ(machine.GetCursorShape(), EmulatedPc::kDefaultCursorShape);
    // Holds only if the program put back the palette set in SetUp.
    EXPECT_EQ(Palette(), paletteBefore_);
    EXPECT_EQ(machine.GetInterruptVector(kTimerInterrupt), timerVectorBefore_);
    // The PC's timer chip takes a divisor of 0 as 65536, its slowest and usual rate of about 18.2
    // ticks a second. A program that sped the timer up must have set it back.
    EXPECT_EQ(machine.SystemTimerDivisor(), 0);
    EXPECT_TRUE(program_->exitList().Empty());
    // The program object is still alive here, so the blocks must have been released by the run
    // itself; its destructor comes too late to help.
    EXPECT_EQ(testing::LiveNothrowBlocks(), liveBlocksBefore_);
  }
  void ExpectSaved(const HeadlessOutcome& outcome) {
    EXPECT_EQ(outcome.end, HeadlessOutcome::End::kTerminated);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.report, "");
    // The cursor stands at the start of the second row, as after a finished line.
    ExpectEndScreen("Application Saved!", 0, 1);
  }
  void ExpectAborted(const HeadlessOutcome& outcome) {
    // An abort ends with the same exit code 0 and empty report as a save. The text on the screen
    // and the files in the directory tell the two apart.
    EXPECT_EQ(outcome.end, HeadlessOutcome::End::kTerminated);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.report, "");
    // Column 18 is the one right after the 18 characters: no new line follows this text.
    ExpectEndScreen("Program Aborted...", 18, 0);
  }

  // Declared ahead of keys and program_, which refer to it: members are built in this order and
  // destroyed in reverse, so the machine outlasts both.
  HeadlessMachine machine;
  Keys keys{machine};
  std::unique_ptr<ApplicationGenerator> program_;

 private:
  const test::ScratchDirectory scratch_{"appgen"};
  // Initialised from scratch_, which must therefore stay declared before it.
  const std::string directory_ = scratch_.String();
  std::vector<uint8_t> paletteBefore_;
  InterruptHandler timerVectorBefore_;
  size_t liveBlocksBefore_ = 0;
};

TEST_F(ApplicationRun, TypicalRunWithTheArtistRole) {
  // The script's answers live in FormKeys; the lines set below have to change along with them.
  keys.TypicalApplication();

  ExpectSaved(Run());

  std::vector<std::string> expected = EmptyApplication();
  SetLine(expected, 3, "Handle: Nyx");
  SetLine(expected, 4, "Real Name: Ann Smith");
  SetLine(expected, 5, "City: Springfield");
  SetLine(expected, 6, "State: IL");
  SetLine(expected, 7, "Affils: None yet");
  SetLine(expected, 8, "Voice Number: 555-123-4567");
  SetLine(expected, 9, "Data Number: 555-765-4321");
  // The two blanks at the end belong to the answer. The comparison is byte for byte, so the file
  // must not trim them.
  SetLine(expected, 10, "Comments: Drawing since the eighties  ");
  SetLine(expected, 13, "iCE: former member");
  SetLine(expected, 21, "TGT: courier");
  SetLine(expected, 23, "Program: Paint Program");
  SetLine(expected, 24, "Experience: 5 years");
  SetLine(expected, 25, "Number Per Month: 3");
  SetLine(expected, 26, "Rating: 9");
  SetLine(expected, 29, "VGA: No");
  SetLine(expected, 30, "Comments: Love ANSI");
  // The second comment line has no label, so the bare answer replaces the blank line.
  SetLine(expected, 31, "More to come");
  // The single entry also shows that saving left no other file beside the application.
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"Nyx.VLK"});
  EXPECT_EQ(ReadFile("Nyx.VLK"), FileBytes(expected));
  // Nothing left over means the script and the forms kept in step. A form that took fewer keys
  // would leave some here.
  EXPECT_EQ(machine.PendingKeys(), 0u);
}

TEST_F(ApplicationRun, QuitAndSaveStraightAfterTheAffiliations) {
  // No role is chosen, yet the file keeps its 71 lines: sections never visited are written with
  // their labels, empty answers and Yes.
  keys.TitleKey().PersonalAndAffiliations("Quick").QuitAndSave();
  ExpectSaved(Run());
  std::vector<std::string> expected = EmptyApplication();
  SetLine(expected, 3, "Handle: Quick");
  EXPECT_EQ(ReadFile("Quick.VLK"), FileBytes(expected));
}

TEST_F(ApplicationRun, EveryRoleIsWrittenInTheFileOrderWhateverTheMenuOrder) {
  keys.TitleKey().PersonalAndAffiliations("All");
  // Each role form has nine fields and the script must pass them all to get back to the menu. Here
  // that is one answer, five passed, the flipped Yes/No and two comment lines.
  keys.Choose(1).Field("Site Board").Fields(5).Flip().Key(kEnter).Fields(2);  // LD Callers No
  keys.Choose(3)
      .Field("10 years")
      .Field("8")
      .Field("C, asm")
      .Flip()
      .Key(kEnter)
      .Fields(3)
      .Fields(2);  // Graphics No
  keys.Choose(4).Field("2 years").Fields(8);
  // One answer and four passed fields lead to the sixth, which is flipped; three more complete the
  // nine.
  keys.Choose(5).Field("Board One").Fields(4).Flip().Key(kEnter).Fields(3);  // Call LD No
  keys.QuitAndSave();
  ExpectSaved(Run());
  std::vector<std::string> expected = EmptyApplication();
  SetLine(expected, 3, "Handle: All");
  SetLine(expected, 33, "Experience: 2 years");
  SetLine(expected, 43, "Experience: 10 years");
  SetLine(expected, 44, "Rating: 8");
  SetLine(expected, 45, "Language: C, asm");
  SetLine(expected, 46, "Graphics: No");
  SetLine(expected, 53, "BBS #1: Board One");
  SetLine(expected, 58, "LD Calls: No");
  SetLine(expected, 63, "BBS Name: Site Board");
  SetLine(expected, 69, "LD Callers: No");
  EXPECT_EQ(ReadFile("All.VLK"), FileBytes(expected));
}

TEST_F(ApplicationRun, ASecondVisitKeepsTheAnswersAndTheYesNoState) {
  keys.TitleKey().PersonalAndAffiliations("Twice");
  // First visit: two answers, one Yes/No field flipped to No, the other fields passed with Enter.
  keys.Choose(2)
      .Field("Paint Program")
      .Field("5 years")
      .Fields(2)
      .Fields(1)
      .Flip()
      .Key(kEnter)
      .Fields(3);
  // Back in: pass every field with Enter, changing nothing.
  keys.Choose(2).Fields(9).QuitAndSave();
  ExpectSaved(Run());
  std::vector<std::string> expected = EmptyApplication();
  SetLine(expected, 3, "Handle: Twice");
  SetLine(expected, 23, "Program: Paint Program");
  SetLine(expected, 24, "Experience: 5 years");
  SetLine(expected, 29, "VGA: No");
  EXPECT_EQ(ReadFile("Twice.VLK"), FileBytes(expected));
}

TEST_F(ApplicationRun, OnASecondVisitAnswersReappearFieldByField) {
  keys.TitleKey().PersonalAndAffiliations("Twice");
  // Three answers and six passed fields complete the form, so "4" is stored before the second
  // visit starts.
  keys.Choose(2).Field("Paint Program").Field("5 years").Field("4").Fields(6);
  keys.Choose(2).Key(kEnter);  // stops while editing the second field
  const HeadlessOutcome outcome = Run();
  // Running out of keys ends the run in the middle of the form. No end screen replaces it, so the
  // rows below show the form as the program was using it.
  ASSERT_EQ(outcome.end, HeadlessOutcome::End::kKeysExhausted);
  // Fields start at column 24 (0-based 23), rows 7 to 9 (0-based 6 to 8).
  EXPECT_EQ(machine.RowBytes(6).substr(23, 13), "Paint Program");  // visited again
  EXPECT_EQ(machine.RowBytes(7).substr(23, 7), "5 years");         // being edited
  // Not reached yet: the freshly shown form's fill characters, not "4".
  EXPECT_EQ(machine.RowBytes(8).substr(23, 45), std::string(45, '\xF9'));
}

TEST_F(ApplicationRun, TheFileNameIsTheFirstEightCharactersOfTheHandle) {
  struct Case {
    std::string handle, fileName;
  };
  // The cut counts characters, blanks included, and keeps the case: "Mixed Case" loses its last
  // two letters. The handle inside the file is not cut.
  const Case cases[] = {{"LongHandle", "LongHand.VLK"},  // ten characters
                        {"Kay", "Kay.VLK"},
                        {"Mixed Case", "Mixed Ca.VLK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    // A machine, directory and program of its own for each case, so no keys, files or screen carry
    // over. The program is declared after the machine it refers to and so is destroyed first.
    HeadlessMachine ownMachine;
    const test::ScratchDirectory scratch("appgen-name");
    const std::string directory = scratch.String();
    ownMachine.Files().SetDirectory(directory);
    Keys(ownMachine).TitleKey().PersonalAndAffiliations(c.handle).QuitAndSave();
    auto program = std::make_unique<ApplicationGenerator>(ownMachine);
    const HeadlessOutcome outcome = RunHeadless(ownMachine, [&] { program->Run(); });
    EXPECT_EQ(outcome.exitCode, 0);
    std::ifstream in(fs::path(directory) / c.fileName, std::ios::binary);
    ASSERT_TRUE(in.good());
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    std::getline(in, third);
    // getline drops the LF but leaves the CR, hence the "\r" in the expected text.
    EXPECT_EQ(third, "Handle: " + c.handle + "\r");  // the whole handle
  }
}

TEST_F(ApplicationRun, ASecondSaveUnderTheSameHandleReplacesTheFirst) {
  // Over 5000 bytes, against well under 1000 for the new application. If the save wrote over the
  // old file without shortening it, the rest of the x's would show up in the comparison.
  WriteFile("Same.VLK", "an earlier application that is much longer than the new one will be, " +
                            std::string(5000, 'x'));
  // Spelled out because the second field gets an answer too: two answers and seven passed fields
  // make the nine personal ones, then nine affiliations.
  keys.TitleKey().Field("Same").Field("Second Run").Fields(7).Fields(9).QuitAndSave();
  ExpectSaved(Run());
  std::vector<std::string> expected = EmptyApplication();
  SetLine(expected, 3, "Handle: Same");
  SetLine(expected, 4, "Real Name: Second Run");
  EXPECT_EQ(ReadFile("Same.VLK"), FileBytes(expected));
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"Same.VLK"});
}

TEST_F(ApplicationRun, EscapeNeverLeavesAFieldAndBackFromTheAffiliationsKeepsTheAnswers) {
  // Back and seven passed fields reach the ninth, the second comment line. After the way back, iCE
  // and seven more fields lead to TGT, the last affiliation, where Tab and Down have nowhere to go
  // and "last" is still typed into it.
  keys.TitleKey()
      .Key(kEscape)
      .Extended(scan_code::kUp)        // Handle: Up keeps the field
      .Extended(scan_code::kShiftTab)  // and so does Shift-Tab
      .Field("Back")
      .Fields(7)
      .Key(kTab)  // second comment line: Tab on to the affiliations
      .Type("one")
      .Extended(scan_code::kUp)  // back to the personal form, on image 2
      .Field("second line")      // the second comment line
      .Field("still one")        // iCE again, its answer replaced
      .Fields(7)
      .Key(kTab)  // TGT: Tab and Down keep the field
      .Extended(scan_code::kDown)
      .Field("last")
      .QuitAndSave();
  ExpectSaved(Run());
  std::vector<std::string> expected = EmptyApplication();
  SetLine(expected, 3, "Handle: Back");
  SetLine(expected, 11, "second line");
  // "one", typed before Up left the field, was kept, and the text typed on the return was added
  // behind it.
  SetLine(expected, 13, "iCE: onestill one");
  SetLine(expected, 21, "TGT: last");
  EXPECT_EQ(ReadFile("Back.VLK"), FileBytes(expected));
}

// Ways to reach a break request at each kind of place a key is read.
struct BreakCase {
  // Names the place and, with blanks and slashes replaced, becomes part of the test's name, so it
  // must be unique among the cases.
  const char* where;
  // A plain function pointer: the lambdas given for it must not capture anything.
  void (*script)(Keys&);
};

// The first base supplies the machine and the end checks, the second supplies GetParam.
class BreakAnywhere : public ApplicationRun, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakAnywhere, TakesTheAbortPathAndLeavesNoFile) {
  GetParam().script(keys);
  ExpectAborted(Run());
  // The break comes before any save, so neither an application nor a temporary file may exist.
  EXPECT_TRUE(DirectoryEntries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Places, BreakAnywhere,
    ::testing::Values(
        BreakCase{"title", [](Keys& k) { k.Break(); }},
        BreakCase{"text field", [](Keys& k) { k.TitleKey().Field("Nyx").Key('a').Break(); }},
        BreakCase{"yes/no field",
                  [](Keys& k) {
                    // Flip changes the answer without leaving the field, so the break arrives
                    // while the Yes/No field is reading keys.
                    k.TitleKey().PersonalAndAffiliations("Nyx").Choose(2).Fields(5).Flip().Break();
                  }},
        BreakCase{"menu",
                  [](Keys& k) {
                    k.TitleKey().PersonalAndAffiliations("Nyx").Extended(scan_code::kDown).Break();
                  }}),
    [](const ::testing::TestParamInfo<BreakCase>& info) {
      // GoogleTest allows only letters, digits and underscores in a parameter's name: "yes/no
      // field" becomes "yes_no_field".
      std::string name = info.param.where;
      for (char& c : name) {
        if (c == ' ' || c == '/') c = '_';
      }
      return name;
    });

TEST_F(ApplicationRun, ANameThatDosRefusesTakesTheAbortPath) {
  // A slash, a backslash with a parent directory, and an empty handle, which leaves nothing in
  // front of the extension.
  for (const std::string handle : {"a/b", "..\\up", ""}) {
    SCOPED_TRACE("handle \"" + handle + "\"");
    HeadlessMachine ownMachine;
    const test::ScratchDirectory scratch("appgen-refused");
    const std::string directory = scratch.String();
    ownMachine.Files().SetDirectory(directory);
    Keys(ownMachine).TitleKey().PersonalAndAffiliations(handle).QuitAndSave();
    auto program = std::make_unique<ApplicationGenerator>(ownMachine);
    const HeadlessOutcome outcome = RunHeadless(ownMachine, [&] { program->Run(); });
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.report, "");
    // Checked directly because ExpectAborted looks at the fixture's own machine, not at this one.
    EXPECT_EQ(ownMachine.RowBytes(0).substr(0, 18), "Program Aborted...");
    EXPECT_TRUE(fs::is_empty(directory));
    EXPECT_FALSE(fs::exists(fs::path(directory).parent_path() / "b.VLK"));
  }
}

// A break that comes while the file is written (a Ctrl-C, a caller's
// hang-up) waits, once the file is in place, for a key read that never
// comes: the run ends as saved, with the whole file, as on a terminal or a
// board.
TEST_F(ApplicationRun, ABreakDuringTheSaveEndsTheRunAsSaved) {
  class BreakDuringTheSave : public HeadlessMachine {
   public:
    uint16_t CloseFile(uint16_t handle) override {
      // Requested before the real close, so the break is already pending while the file is being
      // finished. The close still runs and its result is passed on unchanged.
      RequestBreak();
      return HeadlessMachine::CloseFile(handle);
    }
  };
  BreakDuringTheSave ownMachine;
  const test::ScratchDirectory scratch("appgen-break");
  ownMachine.Files().SetDirectory(scratch.String());
  Keys(ownMachine).TitleKey().PersonalAndAffiliations("Nyx").QuitAndSave();
  auto program = std::make_unique<ApplicationGenerator>(ownMachine);
  const HeadlessOutcome outcome = RunHeadless(ownMachine, [&] { program->Run(); });
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.report, "");
  EXPECT_EQ(ownMachine.RowBytes(0).substr(0, 18), "Application Saved!");
  std::vector<std::string> expected = EmptyApplication();
  SetLine(expected, 3, "Handle: Nyx");
  std::ifstream saved(scratch.Path() / "Nyx.VLK", std::ios::binary);
  // The empty braces make the end-of-stream iterator, so the whole file is read.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), FileBytes(expected));
}

TEST_F(ApplicationRun, AFailedWriteLeavesNoPartialFileAndTheEarlierOneIntact) {
  struct Case {
    const char* what;
    // Sets one fault on the machine's files; the other settings keep their defaults.
    void (*fault)(HostFiles::Faults&);
  };
  // The application for "Nyx" is 714 bytes long: 572 of text and 71 line ends of two bytes. A
  // limit of 0 stops the first byte, 100 stops early, and 700 stops 14 bytes before the end. If
  // the labels shrink, 700 must shrink too or that case no longer fails.
  const Case cases[] = {
      {"disk full at once", [](HostFiles::Faults& f) { f.failAfterBytes = 0; }},
      {"disk full after 100 bytes", [](HostFiles::Faults& f) { f.failAfterBytes = 100; }},
      {"disk full late in the file", [](HostFiles::Faults& f) { f.failAfterBytes = 700; }},
      {"creation refused", [](HostFiles::Faults& f) { f.refuseCreate = dos_error::kAccessDenied; }},
      {"close fails", [](HostFiles::Faults& f) { f.failClose = dos_error::kDiskWriteError; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessMachine ownMachine;
    const test::ScratchDirectory scratch("appgen-fault");
    const std::string directory = scratch.String();
    ownMachine.Files().SetDirectory(directory);
    const std::string earlier = "an earlier application\r\n";
    // Written by the host directly, not through the machine, so the fault set next cannot touch
    // it.
    std::ofstream(fs::path(directory) / "Nyx.VLK", std::ios::binary) << earlier;
    c.fault(ownMachine.Files().faults());
    Keys(ownMachine).TitleKey().PersonalAndAffiliations("Nyx").QuitAndSave();
    auto program = std::make_unique<ApplicationGenerator>(ownMachine);
    const HeadlessOutcome outcome = RunHeadless(ownMachine, [&] { program->Run(); });
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.report, "");
    // Two cells more than the text, to see that nothing of the form is left behind it.
    EXPECT_EQ(ownMachine.RowBytes(0).substr(0, 20), "Program Aborted...  ");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Nyx.VLK"});  // no temporary file left
    std::ifstream in(fs::path(directory) / "Nyx.VLK", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // The old bytes survive even a failure at the close, so the earlier file may be replaced only
    // once the new one is complete.
    EXPECT_EQ(content.str(), earlier);
  }
}

TEST_F(ApplicationRun, TheTitleShowsOneTaglineCentredOnTheBottomRow) {
  // The visible texts of the five taglines, without their colour codes.
  std::vector<std::string> visible;
  for (const char* tagline : kTaglines) {
    std::string text;
    for (const char* p = tagline; *p != '\0'; ++p) {
      if (*p == '|') {
        // A colour code is the bar and two characters: this skips the bar and the first, the
        // loop's own step the second. "|15AB" leaves "AB". A bar must have two characters after
        // it, or the pointer would pass the end of the text.
        p += 2;
      } else {
        text += *p;
      }
    }
    visible.push_back(text);
  }
  std::set<std::string> shown;
  // The tick count is the one thing that differs between runs. The largest value, 39 * 977 =
  // 38103, still fits in its 16 bits.
  for (uint32_t run = 0; run < 40; ++run) {
    HeadlessMachine ownMachine;
    // Runs start at different times of day.
    ownMachine.WriteWord(segment::kBiosData, bios_data::kTickCount,
                         static_cast<uint16_t>(run * 977));
    ownMachine.SetTimeLimit(1000000);  // one second on the title, then stop
    auto program = std::make_unique<ApplicationGenerator>(ownMachine);
    RunHeadless(ownMachine, [&] { program->Run(); });
    const std::string bottom = ownMachine.RowBytes(24);
    size_t matches = 0;
    for (const std::string& text : visible) {
      // Zero-based start of a centred text: 60 characters give 40 - 30 - 1 = 9, and so do 61, as
      // the half is rounded down. The text must be shorter than 80 characters or the unsigned
      // result wraps.
      const size_t column = 40 - text.size() / 2 - 1;
      if (bottom.substr(column, text.size()) == text) {
        ++matches;
        shown.insert(text);
      }
    }
    // No match would mean a tagline out of place or none at all, so the message shows the row as
    // it was.
    ASSERT_EQ(matches, 1u) << bottom;
  }
  EXPECT_EQ(shown.size(), 5u);  // over many runs every tagline comes up
}

TEST_F(ApplicationRun, TheTitleShowsUntilAKeyAndThatKeyIsNotPassedOn) {
  // An arrow on the title: both of its codes are consumed, so the Handle
  // field gets "H" first.
  machine.PressExtended(scan_code::kDown);
  // No TitleKey here, since the arrow has taken its place. If its second code got through, the
  // Handle field would receive it ahead of "H" and the file would have another name.
  keys.Field("H").Fields(8).Fields(9).QuitAndSave();
  ExpectSaved(Run());
  std::vector<std::string> expected = EmptyApplication();
  SetLine(expected, 3, "Handle: H");
  EXPECT_EQ(ReadFile("H.VLK"), FileBytes(expected));
}

TEST_F(ApplicationRun, TheCursorIsHiddenOnTheTitleAndVisibleFromTheFirstFieldOn) {
  struct Case {
    const char* where;
    void (*script)(Keys&);
    uint16_t shape;
  };
  const Case cases[] = {
      {"title", [](Keys&) {}, kHiddenCursorShape},
      {"first field", [](Keys& k) { k.TitleKey(); }, EmulatedPc::kDefaultCursorShape},
      {"menu",
       [](Keys& k) { k.TitleKey().PersonalAndAffiliations("Nyx").Extended(scan_code::kDown); },
       EmulatedPc::kDefaultCursorShape},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    HeadlessMachine ownMachine;
    ownMachine.SetTimeLimit(2000000);  // the title waits for a key by polling
    Keys ownKeys(ownMachine);
    c.script(ownKeys);
    auto program = std::make_unique<ApplicationGenerator>(ownMachine);
    const HeadlessOutcome outcome = RunHeadless(ownMachine, [&] { program->Run(); });
    // The run must have stopped while waiting, by its time limit or for want of keys. After a
    // regular end the cursor shape would be the restored one and say nothing about the place.
    EXPECT_NE(outcome.end, HeadlessOutcome::End::kTerminated);
    EXPECT_EQ(ownMachine.GetCursorShape(), c.shape);
    EXPECT_EQ(program->console().TextAttr() & 0x70, 0);  // on black throughout
  }
}

// What a field keeps of typed text: the characters its kind accepts, small
// letters made capital where the kind says so, up to its maximum length.
std::string Accepted(const std::string& typed, int kind, size_t maxLength) {
  std::string kept;
  for (char c : typed) {
    // A plain char may be signed; without the cast '\x82' would be negative and fail the test for
    // high characters.
    const auto ch = static_cast<unsigned char>(c);
    const bool space = ch == 32;
    // The codes from 123 to 127, the braces among them, belong to no group here and are refused by
    // every kind.
    const bool punctuation =
        (ch >= 33 && ch <= 47) || (ch >= 58 && ch <= 64) || (ch >= 91 && ch <= 96);
    const bool digit = ch >= '0' && ch <= '9';
    const bool small = ch >= 'a' && ch <= 'z';
    const bool letter = small || (ch >= 'A' && ch <= 'Z');
    const bool high = ch >= 128;
    bool accepted = false;
    if (kind == 1) accepted = space || punctuation || digit || letter || high;
    if (kind == 3) accepted = space || punctuation || digit || letter;
    if (kind == 4) accepted = digit;
    if (kind == 5) accepted = letter;
    // A refused character is skipped and the next one tried, so typing goes on after it; once the
    // field is full, the rest is dropped.
    if (!accepted || kept.size() == maxLength) continue;
    kept += kind == 5 && small ? static_cast<char>(ch - 'a' + 'A') : c;
  }
  return kept;
}

TEST_F(ApplicationRun, EveryTextFieldKeepsWhatItsKindAcceptsUpToItsLength) {
  // Each form's fields in order: T a text field, Y a Yes/No field.
  struct Form {
    int menuItem;  // 0: walked at the start
    const char* fields;
  };
  // Seven forms of nine fields: 52 text fields and 11 Yes/No fields. A Yes/No field gets Enter
  // alone and so stays at Yes.
  const Form forms[] = {{0, "TTTTTTTTT"}, {0, "TTTTTTTTT"}, {1, "TTTTTTYTT"}, {2, "TTTTYYYTT"},
                        {3, "TTTYYYYTT"}, {4, "TTTTTTTTT"}, {5, "TTTTYYYTT"}};
  // Letters of both cases, a digit, a blank, punctuation and a high
  // character, then more digits than any field holds, then two more letters.
  const std::string typed = "aB3 -\x82" + std::string(60, '9') + "cd";
  // The handle names the file, so it gets a plain one.
  keys.TitleKey().Type("Kinds");
  // True only until the first field is passed; that field already holds "Kinds" and must not get
  // the long text as well.
  bool handle = true;
  for (const Form& form : forms) {
    if (form.menuItem != 0) keys.Choose(form.menuItem);
    for (const char* f = form.fields; *f != '\0'; ++f) {
      if (*f == 'T' && !handle) keys.Type(typed);
      handle = false;
      keys.Key(kEnter);
    }
  }
  keys.QuitAndSave();
  ExpectSaved(Run());

  // The kind and the maximum length of the answer on each line of the file.
  struct Answer {
    int line, kind;
    size_t maxLength;
  };
  // 42 answers here and the nine affiliations added below make 51; with the handle, set on its
  // own, that is each of the 52 text fields.
  std::vector<Answer> answers = {
      {4, 1, 45},  {5, 1, 45},  {6, 5, 2},   {7, 1, 45},  {8, 3, 12},  {9, 3, 12},  {10, 1, 45},
      {11, 1, 58}, {23, 1, 45}, {24, 1, 45}, {25, 1, 45}, {26, 4, 2},  {30, 1, 45}, {31, 1, 58},
      {33, 1, 45}, {34, 1, 45}, {35, 4, 2},  {36, 1, 45}, {37, 1, 45}, {38, 1, 45}, {39, 1, 45},
      {40, 1, 45}, {41, 1, 58}, {43, 1, 45}, {44, 4, 2},  {45, 1, 45}, {50, 1, 45}, {51, 1, 58},
      {53, 1, 45}, {54, 1, 45}, {55, 1, 45}, {56, 4, 2},  {60, 1, 45}, {61, 1, 58}, {63, 1, 45},
      {64, 1, 45}, {65, 1, 45}, {66, 1, 45}, {67, 4, 3},  {68, 4, 3},  {70, 1, 45}, {71, 1, 58}};
  for (int line = 13; line <= 21; ++line) answers.push_back({line, 1, 53});
  std::vector<std::string> expected = EmptyApplication();
  for (const Answer& a : answers) {
    // Appended to the label already on the line, or to the blank line for a second comment line.
    expected.at(a.line - 1) += Accepted(typed, a.kind, a.maxLength);
  }
  SetLine(expected, 3, "Handle: Kinds");
  EXPECT_EQ(ReadFile("Kinds.VLK"), FileBytes(expected));
}

TEST_F(ApplicationRun, AFailureBeforeTheAbortHandlerEndsWithItsErrorNumber) {
  // No memory to register the sample driver's shutdown.
  testing::FailNothrowAllocationAfter(0);
  const HeadlessOutcome outcome = Run();
  // The switch lies outside the fixture, so it is turned off before the checks; otherwise it could
  // reach later tests.
  testing::StopFailingAllocations();
  // 203 is Turbo Pascal's runtime error for a heap overflow. Unlike an abort, this end passes on
  // its number and a report.
  EXPECT_EQ(outcome.exitCode, 203);
  EXPECT_EQ(outcome.report, "Runtime error 203");
  EXPECT_NE(machine.RowBytes(0).substr(0, 18), "Program Aborted...");
  // Even this early end has to leave a visible cursor behind.
  EXPECT_EQ(machine.GetCursorShape(), EmulatedPc::kDefaultCursorShape);
  EXPECT_TRUE(DirectoryEntries().empty());
}

}  // namespace
}  // namespace velko
