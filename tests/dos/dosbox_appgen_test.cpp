// APPGEN.EXE in DOSBox against the same core on the headless machine, driven
// by the same key scripts: the application files and the screens at the
// script's markers and at the end are the same, byte for byte, in real mode
// and in virtual-8086 mode under a memory manager's monitor (VMON.COM).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "appgen/dialogue/application_generator.h"
#include "platform/headless/headless_machine.h"
#include "tests/dos/dosbox_harness.h"
#include "tests/dos/headless_screen.h"
#include "tests/support/form_keys.h"
#include "tests/support/scratch_directory.h"

namespace velko {
namespace {

namespace fs = std::filesystem;
using dosbox::KeyScript;
using dosbox::ScriptEntry;

const fs::path kAppgen = fs::path(VELKO_DOS_OUTPUT_DIR) / "APPGEN.EXE";

// The headless machine fed from a DOSBox key script: it types a key when
// the program looks at the keyboard with none waiting, and a marker takes
// the screen then, as the key feeder in DOSBox does.
class ScriptedHeadless : public HeadlessMachine {
 public:
  explicit ScriptedHeadless(const KeyScript& script) {
    for (const dosbox::ScriptEntry& entry : script) {
      switch (entry.kind) {
        case dosbox::ScriptEntry::Kind::kSnapshot:
          Mark([this] { snapshots_.push_back(dosbox::ScreenOf(*this)); });
          break;
        case dosbox::ScriptEntry::Kind::kBreak:
          PressBreak();
          break;
        case dosbox::ScriptEntry::Kind::kKey:
          PressKey(entry.character, entry.scanCode);
          break;
      }
    }
  }
  const std::vector<dosbox::Screen>& snapshots() const { return snapshots_; }

 private:
  std::vector<dosbox::Screen> snapshots_;
};

// Key scripts as DOSBox's key feeder takes them.
class Script : public test::FormKeys<Script> {
 public:
  Script& Type(const std::string& text) {
    dosbox::TypeText(keys_, text);
    return *this;
  }
  Script& Key(uint8_t character) { return Type(std::string(1, static_cast<char>(character))); }
  Script& Extended(uint8_t scanCode) {
    keys_.push_back(dosbox::Extended(scanCode));
    return *this;
  }
  Script& Snapshot() {
    keys_.push_back(dosbox::Snapshot());
    return *this;
  }
  Script& Break() {
    keys_.push_back(dosbox::Break());
    return *this;
  }
  const KeyScript& keys() const { return keys_; }

 private:
  KeyScript keys_;
};

// Binary mode keeps line ends and other bytes untouched for the comparison. A file that cannot be
// opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The application files of a directory, by upper-case name (DOS names know
// no case; DOSBox writes them in capitals).
std::map<std::string, std::string> ApplicationFiles(const fs::path& directory) {
  // The map sorts by name, so the order in which the directory lists its files does not affect the
  // comparison.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char can hold.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (name.size() > 4 && name.substr(name.size() - 4) == ".VLK") {
      files[name] = ReadAll(entry.path());
    }
  }
  return files;
}

struct Case {
  const char* name;
  Script script;
  // Must equal the number of Snapshot() calls in the script; both runs are checked against it.
  size_t snapshots;
  const char* firstLine;  // of the final screen
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back(Case{"typical application with the artist role", Script().TypicalApplication(), 4,
                       "Application Saved!"});
  cases.push_back(Case{"save straight after the affiliations",
                       Script().TitleKey().PersonalAndAffiliations("Quick").QuitAndSave(), 0,
                       "Application Saved!"});
  cases.push_back(
      Case{"Ctrl-Break at the title", Script().Break().TitleKey(), 0, "Program Aborted..."});
  cases.push_back(Case{"Ctrl-Break in the menu",
                       Script()
                           .TitleKey()
                           .PersonalAndAffiliations("Nyx")
                           .Extended(scan_code::kDown)
                           .Snapshot()
                           .Break()
                           .Enter(),
                       1, "Program Aborted..."});
  cases.push_back(Case{"a file name that DOS refuses",
                       Script().TitleKey().PersonalAndAffiliations("a/b").QuitAndSave(), 0,
                       "Program Aborted..."});
  return cases;
}

// A case of Cases(), and whether DOS runs under the virtual-8086 monitor.
using CaseAndMode = std::tuple<size_t, bool>;
class DosBoxAppgen : public ::testing::TestWithParam<CaseAndMode> {};

TEST_P(DosBoxAppgen, FilesAndScreensMatchTheHeadlessRun) {
  if (auto reason = dosbox::Unavailable(kAppgen)) GTEST_SKIP() << *reason;
  const auto [index, underMonitor] = GetParam();
  const Case c = Cases()[index];
  SCOPED_TRACE(c.name);

  ScriptedHeadless headless(c.script.keys());
  const test::ScratchDirectory headlessFiles("appgen-cross");
  headless.Files().SetDirectory(headlessFiles.String());
  auto program = std::make_unique<ApplicationGenerator>(headless);
  const HeadlessOutcome outcome = RunHeadless(headless, [&] { program->Run(); });
  ASSERT_EQ(outcome.end, HeadlessOutcome::End::kTerminated);
  ASSERT_EQ(headless.snapshots().size(), c.snapshots);

  dosbox::Request request{kAppgen, c.script.keys()};
  request.underVirtual8086Monitor = underMonitor;
  const dosbox::Result dos = dosbox::Run(request);
  ASSERT_EQ(dos.failure, "");
  const dosbox::RemoveOnSuccess cleanup{dos.directory};
  std::cout << c.name << (underMonitor ? " (virtual-8086 mode)" : " (real mode)") << ": DOSBox run "
            << dos.seconds << " s\n";
  // In virtual-8086 mode no segment reaches beyond 64 KiB; a program that
  // needed flat real mode would refuse here (exit code 1) or be ended by
  // the monitor (255).
  EXPECT_EQ(dos.ranInVirtual8086Mode, underMonitor);
  EXPECT_EQ(dos.programsEnded, 1);
  EXPECT_EQ(dos.changedVectors, 0) << "a hooked vector was not given back";
  EXPECT_EQ(dos.unansweredKeyReads, 0);
  EXPECT_EQ(dos.exitCode, outcome.exitCode);
  EXPECT_EQ(dosbox::ScreenText(dos.finalScreen).substr(0, std::string(c.firstLine).size()),
            c.firstLine);
  ASSERT_EQ(dos.snapshots.size(), c.snapshots);
  for (size_t i = 0; i < c.snapshots; ++i) {
    EXPECT_EQ(dosbox::ScreenText(dos.snapshots[i]), dosbox::ScreenText(headless.snapshots()[i]))
        << "snapshot " << i;
    EXPECT_TRUE(dos.snapshots[i] == headless.snapshots()[i]) << "attributes of snapshot " << i;
  }
  EXPECT_EQ(dosbox::ScreenText(dos.finalScreen), dosbox::ScreenText(dosbox::ScreenOf(headless)));
  EXPECT_TRUE(dos.finalScreen == dosbox::ScreenOf(headless)) << "attributes of the final screen";
  const auto dosFiles = ApplicationFiles(dos.directory);
  for (const auto& [name, bytes] : dosFiles)
    std::cout << "  " << name << ": " << bytes.size() << " bytes\n";
  EXPECT_EQ(dosFiles, ApplicationFiles(headlessFiles.Path()));
}

std::string CaseName(const ::testing::TestParamInfo<CaseAndMode>& info) {
  static const char* const kNames[] = {"TypicalApplication", "SaveAfterAffiliations",
                                       "CtrlBreakAtTheTitle", "CtrlBreakInTheMenu",
                                       "RefusedFileName"};
  return std::string(kNames[std::get<0>(info.param)]) +
         (std::get<1>(info.param) ? "InVirtual8086Mode" : "InRealMode");
}

INSTANTIATE_TEST_SUITE_P(KeyScripts, DosBoxAppgen,
                         ::testing::Combine(::testing::Range<size_t>(0, 5), ::testing::Bool()),
                         CaseName);

}  // namespace
}  // namespace velko
