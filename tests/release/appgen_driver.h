// Drives the real appgen in a pty the way an applicant does: past the
// title, through the personal and affiliations forms to the role menu, and
// "Quit And Save". Every wait is bounded; a step that does not reach its
// screen fails the test with the screen in the message.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"

namespace velko::release {

inline constexpr e2e::Milliseconds kScreenTimeout{5000};

inline std::unique_ptr<e2e::PtyHarness> StartAppgen(const std::filesystem::path& directory,
                                                    const std::vector<std::string>& env = {},
                                                    const std::vector<int>& blockedSignals = {}) {
  e2e::PtyOptions options;
  options.argv = {APPGEN_PATH};
  options.env = {"TERM=xterm-256color", "COLORTERM=truecolor", "LC_ALL=C.UTF-8"};
  // A variable given here replaces the default of that name.
  for (const std::string& entry : env) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(options.env, [&](const std::string& e) { return e.starts_with(name); });
    options.env.push_back(entry);
    // The terminal of a locale in another charset than UTF-8 reads in that
    // charset, as the program writes.
    if (entry.starts_with("LC_ALL=") && entry.find('.') != std::string::npos) {
      const std::string charset = entry.substr(entry.find('.') + 1);
      if (charset != "UTF-8" && charset != "utf8") options.outputCharset = charset;
    }
  }
  options.workingDirectory = directory.string();
  options.blockedSignals = blockedSignals;
  return std::make_unique<e2e::PtyHarness>(options);
}

// The title shows its tagline on the bottom row while it waits for a key.
inline bool WaitForTitle(e2e::PtyHarness& pty) {
  return pty.WaitUntil([&] { return !pty.RowText(24).empty(); }, kScreenTimeout);
}

inline bool WaitForPersonalForm(e2e::PtyHarness& pty) {
  return pty.WaitForText("Real Name", kScreenTimeout);
}

inline bool WaitForMenu(e2e::PtyHarness& pty) {
  return pty.WaitForText("Quit And Save", kScreenTimeout);
}

// From the title to the role menu: the handle typed as the given bytes (as
// the terminal sends them), the real name, every other answer empty.
inline void ToTheMenu(e2e::PtyHarness& pty, const std::string& handleKeys,
                      const std::string& realNameKeys = "Ann Smith") {
  ASSERT_TRUE(WaitForTitle(pty)) << pty.ScreenText();
  pty.Send("x");
  ASSERT_TRUE(WaitForPersonalForm(pty)) << pty.ScreenText();
  pty.Send(handleKeys + "\r");
  pty.Send(realNameKeys + "\r");
  for (int i = 0; i < 7; ++i) pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("ACiD", kScreenTimeout)) << pty.ScreenText();
  for (int i = 0; i < 9; ++i) pty.Send("\r");
  ASSERT_TRUE(WaitForMenu(pty)) << pty.ScreenText();
}

// The menu's last entry: five steps down from the first, and Enter.
inline std::string QuitAndSaveKeys() {
  std::string keys;
  for (int i = 0; i < 5; ++i) keys += e2e::keys::kDown;
  return keys + "\r";
}

// Which of the two ends the run reached, once it has ended.
enum class AppgenEnd { kSaved, kAborted, kNeither };
inline AppgenEnd EndShown(const e2e::PtyHarness& pty) {
  if (pty.RowText(0) == "Application Saved!") return AppgenEnd::kSaved;
  if (pty.RowText(0) == "Program Aborted...") return AppgenEnd::kAborted;
  return AppgenEnd::kNeither;
}

inline std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The file's lines without their CR LF; empty when a line lacks either.
inline std::vector<std::string> CrLfLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < content.size()) {
    const size_t end = content.find("\r\n", at);
    if (end == std::string::npos) return {};
    lines.push_back(content.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace velko::release
