/*
 * Turns a DOOR32.SYS file into a DropFile and checks the socket that it names. ReadDropFile
 * gathers a bounded amount of text and hands it to ParseDropFile, which splits it into lines,
 * reads the numbers strictly and cleans the names. A failure comes back as an empty result or
 * false with a sentence in error, so the caller decides how to end. Parsing checks only the range
 * of the comm handle; IsConnectedStreamSocket has to be asked separately before the descriptor is
 * used.
 */
#include "platform/door/drop_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/common/cp437.h"

namespace velko {
namespace {

constexpr size_t kLines = 11;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A whole, unsigned decimal number up to maximum, or nothing.
std::optional<uint32_t> Number(std::string_view text, uint32_t maximum) {
  text = Trimmed(text);
  // Ten digits hold UINT32_MAX (4294967295), and the limit keeps value at or below 9999999999, so
  // the sum cannot overflow 64 bits.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    // A sign, a point or an inner blank refuses the whole field: "-1" and "38 400" are both
    // nothing.
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // Compared before narrowing: 4294967296 has ten digits too and would become 0 in 32 bits.
  if (value > maximum) return std::nullopt;
  return static_cast<uint32_t>(value);
}

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kBell = 0x07;

// Bytes 0x80 to 0xFE pass because they are letters and graphics in CP437.
bool Printable(uint8_t b) { return b >= 0x20 && b != 0x7F && b != 0xFF; }

// The text without its control characters, and without whole escape
// sequences where they begin with ESC: a control sequence (ESC [, its
// parameters, its final byte), a control string (ESC ] and the other string
// introducers, up to BEL or ESC \) or an escape and its one byte. Dropping
// only the ESC would leave "[2J" for a terminal that reads it later.
std::string WithoutControls(std::string_view text) {
  std::string kept;
  size_t i = 0;
  // The cast matters where char is signed: 0x80 would otherwise be negative and compare below
  // 0x20.
  auto at = [&text](size_t index) { return static_cast<uint8_t>(text[index]); };
  while (i < text.size()) {
    const uint8_t b = at(i++);
    if (b != kEscape) {
      if (Printable(b)) kept += static_cast<char>(b);
      continue;
    }
    // An ESC that ends the text is dropped with nothing after it to skip.
    if (i >= text.size()) break;
    const uint8_t introducer = at(i++);
    if (introducer == '[') {
      while (i < text.size() && at(i) >= 0x20 && at(i) <= 0x3F) ++i;  // parameters, intermediates
      // With "A", ESC, "[2JB" the loop above skips "2", this takes "J", and "AB" is kept. A byte
      // outside the range is not consumed; the outer loop judges it afresh.
      if (i < text.size() && at(i) >= 0x40 && at(i) <= 0x7E) ++i;     // the final byte
    } else if (introducer == ']' || introducer == 'P' || introducer == 'X' || introducer == '^' ||
               introducer == '_') {
      while (i < text.size() && at(i) != kBell && at(i) != kEscape) ++i;
      if (i < text.size() && at(i) == kBell) ++i;
      // An ESC without the backslash stays unread, so the outer loop treats it as the start of a
      // new sequence. A string that is never ended swallows the rest of the text.
      if (i + 1 < text.size() && at(i) == kEscape && at(i + 1) == '\\') i += 2;
    }
    // Otherwise the escape and its one byte (ESC c, ESC 7, ...) are gone.
  }
  return kept;
}

// Printable CP437 only, blanks at the ends dropped, at most
// kDropFileMaximumName bytes.
std::string Name(std::string_view text) {
  // Controls go first, since removing one can bring a blank to the end of the name.
  std::string name = std::string(Trimmed(WithoutControls(text)));
  if (name.size() > kDropFileMaximumName) name.resize(kDropFileMaximumName);
  // The cut can fall just after a blank, so the end is trimmed again.
  return std::string(Trimmed(name));
}

}  // namespace

std::optional<DropFile> ParseDropFile(std::string_view text, std::string& error) {
  if (text.size() > kDropFileMaximumBytes) {
    error = "the drop file is longer than " + std::to_string(kDropFileMaximumBytes) + " bytes";
    return std::nullopt;
  }
  if (text.find('\0') != std::string_view::npos) {
    error = "the drop file holds a NUL byte: not a text file";
    return std::nullopt;
  }
  // The views point into the caller's text; only the copies made by Name outlive this call.
  std::array<std::string_view, kLines> lines;
  size_t count = 0;
  while (!text.empty() && count < kLines) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines[count++] = line;
    // A last line without LF still counts, while a final LF adds no empty line after it. Empty
    // lines in between count, which keeps every later field at its index.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  if (count < kLines) {
    error = "the drop file has " + std::to_string(count) + " lines; DOOR32.SYS has 11";
    return std::nullopt;
  }
  struct NumberLine {
    size_t index;
    const char* what;
    uint32_t maximum;
    uint32_t DropFile::*field;
  };
  static constexpr NumberLine kNumbers[] = {
      {2, "baud rate", UINT32_MAX, &DropFile::baud},
      {4, "user record", UINT32_MAX, &DropFile::userRecord},
      {7, "security level", UINT32_MAX, &DropFile::securityLevel},
      {8, "minutes left", UINT32_MAX, &DropFile::minutesLeft},
      {9, "emulation", UINT32_MAX, &DropFile::emulation},
      {10, "node number", UINT32_MAX, &DropFile::node},
  };
  DropFile drop;
  auto refuse = [&error, &lines](size_t index, const char* what) {
    // The refused text is cleaned and cut like a name, so the message cannot carry escape
    // sequences to the console.
    error = "line " + std::to_string(index + 1) + " of the drop file (" + what +
            ") is not a valid number: \"" + NameForLog(Name(lines[index])) + "\"";
    return std::nullopt;
  };
  // The maximum of 2 keeps the cast below within the enumerators of CommType.
  const std::optional<uint32_t> commType = Number(lines[0], 2);
  if (!commType) return refuse(0, "comm type 0, 1 or 2");
  drop.commType = static_cast<DropFile::CommType>(*commType);
  // INT_MAX keeps the handle from turning negative in the cast to int.
  const std::optional<uint32_t> handle = Number(lines[1], INT_MAX);
  if (!handle) return refuse(1, "comm handle");
  drop.commHandle = static_cast<int>(*handle);
  for (const NumberLine& n : kNumbers) {
    const std::optional<uint32_t> value = Number(lines[n.index], n.maximum);
    if (!value) return refuse(n.index, n.what);
    drop.*n.field = *value;
  }
  drop.boardName = Name(lines[3]);
  drop.realName = Name(lines[5]);
  drop.handle = Name(lines[6]);
  return drop;
}

std::optional<DropFile> ReadDropFile(const std::string& path, std::string& error) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before the type check below could
  // refuse it; O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot open the drop file " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat status {};
  // Asked of the open descriptor, not the path, so the file checked is the file read.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    error = "the drop file " + path + " is not a regular file";
    return std::nullopt;
  }
  std::string text;
  char buffer[1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read the drop file " + path + ": " + std::strerror(errno);
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Checked after each append, so text never exceeds 4096 + 1024 bytes, however large the file
    // is.
    if (text.size() > kDropFileMaximumBytes) break;  // ParseDropFile refuses it
  }
  close(fd);
  return ParseDropFile(text, error);
}

bool IsConnectedStreamSocket(int descriptor, std::string& error) {
  const std::string which = "the drop file's comm handle " + std::to_string(descriptor);
  // Tells a descriptor that was not inherited from one of the wrong kind, which the next checks
  // name.
  if (fcntl(descriptor, F_GETFD) < 0) {
    error = which + " is not open in this process";
    return false;
  }
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISSOCK(status.st_mode)) {
    error = which + " is not a socket";
    return false;
  }
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
    error = which + " is not a stream socket";
    return false;
  }
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  // A listening socket is a stream socket too, but has no peer and fails here.
  if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
    error = which + " is not connected to a caller";
    return false;
  }
  return true;
}

std::string NameForLog(std::string_view cp437Name) {
  // The controls are removed before the conversion because Printable judges CP437 bytes, not
  // UTF-8.
  return Cp437ToUtf8(WithoutControls(cp437Name));
}

}  // namespace velko
