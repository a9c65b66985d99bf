// Line and word splitting shared by the picture and form sources.
#pragma once

#include <string_view>
#include <vector>

namespace velko {

struct SourceLine {
  int number = 0;         // from 1
  std::string_view text;  // without the line end
};

struct Token {
  std::string_view text;
  int column = 0;  // from 1
};

// Splits at "\n", dropping a "\r" before it.
std::vector<SourceLine> SplitSourceLines(std::string_view text);

// The blank-separated words of a directive line, up to a "#" that starts a
// word (the rest is a comment). A line that starts with "#" has no words.
std::vector<Token> SplitWords(const SourceLine& line);

}  // namespace velko
