/*
 * Checks the terminal profile derived from terminfo entries, from a capable xterm down to a
 * made-up name. Each case reads the facts under a temporary TERM, turns them into a profile and
 * compares that with its table row. TERM belongs to the whole process, so the helper puts it back
 * before returning.
 */
#include "platform/terminal/terminfo_profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace velko {
namespace {

// TERM set for one reading, and put back after it.
TerminfoFacts ReadFor(const char* term) {
  const char* was = std::getenv("TERM");
  // Copied because a later setenv may overwrite what getenv points to. The empty optional keeps an
  // unset TERM apart from one set to an empty string.
  const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
  setenv("TERM", term, 1);
  const TerminfoFacts facts = ReadTerminfo(-1);
  if (saved) {
    setenv("TERM", saved->c_str(), 1);
  } else {
    unsetenv("TERM");
  }
  return facts;
}

// Entries of ncurses-base, which every Debian has: what infocmp shows.
TEST(TerminfoProfile, EachSequenceWhereTheEntryHasItsAnsiForm) {
  struct Case {
    const char* term;
    bool bce, shortMoves, columnMove, eraseCharacters, insertDelete;
    ColourMode mode;
  };
  // An unknown name is no error: it expects the same row as vt100, no flags and 16 colours.
  const Case cases[] = {
      {"xterm-256color", true, true, true, true, true, ColourMode::k256},
      {"xterm", true, true, true, true, true, ColourMode::k16},
      // screen has no ECH and no bce.
      {"screen", false, true, true, false, true, ColourMode::k16},
      {"vt100", false, false, false, false, false, ColourMode::k16},
      {"no-such-terminal", false, false, false, false, false, ColourMode::k16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const TerminfoFacts facts = ReadFor(c.term);
    const TerminalProfile profile = ProfileFromTerminfo(facts, nullptr, c.term);
    EXPECT_EQ(profile.erasesWithBackground, c.bce);
    EXPECT_EQ(profile.shortMoves, c.shortMoves);
    EXPECT_EQ(profile.columnMove, c.columnMove);
    EXPECT_EQ(profile.eraseCharacters, c.eraseCharacters);
    EXPECT_EQ(profile.insertDeleteCharacters, c.insertDelete);
    EXPECT_EQ(profile.colourMode, c.mode);
    EXPECT_TRUE(profile.shapesCursor) << "until the start's answers say otherwise";
  }
}

}  // namespace
}  // namespace velko
