/*
 * Cuts text into numbered lines, then a line into words with columns; both results hold views into
 * the caller's buffer, which must outlive them.
 */
#include "tools/pictures/source_lines.h"

namespace velko {

std::vector<SourceLine> SplitSourceLines(std::string_view text) {
  std::vector<SourceLine> lines;
  int number = 1;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(SourceLine{number++, line});
    // npos + 1 wraps to 0, so going on would reread an unterminated last line forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<Token> SplitWords(const SourceLine& line) {
  std::vector<Token> words;
  const std::string_view text = line.text;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    // Tested only where a word starts, so "a#b" stays one word.
    if (text[i] == '#') break;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    words.push_back(Token{text.substr(start, i - start), static_cast<int>(start) + 1});
  }
  return words;
}

}  // namespace velko
