// DOOR32.SYS, the drop file through which a bulletin board hands a caller's
// connection to a door: eleven lines of text, written by the board for each
// session.
//
//   1 comm type: 0 local, 1 serial, 2 telnet      7 handle
//   2 comm handle (here: a socket descriptor)      8 security level
//   3 baud rate (0 on a local or telnet session)   9 minutes left
//   4 the board's name                            10 emulation (0 ASCII, 1 ANSI, ...)
//   5 the caller's user record number             11 node number
//   6 the caller's real name
//
// The file comes from outside the program, so it is read as such: bounded in
// size, every number whole, unsigned and in range, every name stripped of
// control characters (a name shown on the sysop's console must not be able
// to send it escape sequences) and cut to a sane length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velko {

struct DropFile {
  enum class CommType : uint8_t { kLocal = 0, kSerial = 1, kTelnet = 2 };

  CommType commType = CommType::kLocal;
  int commHandle = -1;
  uint32_t baud = 0;
  // Names as CP437 bytes, printable only (0x20-0x7E, 0x80-0xFE).
  std::string boardName;
  uint32_t userRecord = 0;
  std::string realName;
  std::string handle;
  uint32_t securityLevel = 0;
  uint32_t minutesLeft = 0;
  uint32_t emulation = 0;
  uint32_t node = 0;
};

// The longest file taken, and the longest name kept.
inline constexpr size_t kDropFileMaximumBytes = 4096;
inline constexpr size_t kDropFileMaximumName = 64;

// Parses the text of a drop file. Lines end in CR LF or LF; lines after the
// eleventh are ignored. On a fault returns nothing and sets error to a
// sentence that names the line.
std::optional<DropFile> ParseDropFile(std::string_view text, std::string& error);

// Reads and parses the drop file at path, which must be a regular file of at
// most kDropFileMaximumBytes.
std::optional<DropFile> ReadDropFile(const std::string& path, std::string& error);

// Whether descriptor is a connection this process may take as the caller's:
// open here, a stream socket, connected to a peer. Sets error otherwise.
bool IsConnectedStreamSocket(int descriptor, std::string& error);

// A name as it may be printed for the sysop: the CP437 name in UTF-8.
std::string NameForLog(std::string_view cp437Name);

}  // namespace velko
