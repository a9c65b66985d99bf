// How a board starts the door: the options on the program's command line,
// rows for the program's option table (platform/common/command_line.h).
//
//   --door              the caller's connection is standard input and output
//   --dropfile PATH     a DOOR32.SYS drop file names the connection (a socket)
//   --save-dir DIR      where applications are saved (required for appgen)
//   --telnet            the standard input/output connection is raw telnet
//   --baud BPS          the caller's line rate, to pace the output to
//   --time-left SECONDS the caller's time on the board
//   --idle-timeout SECONDS  how long without a key ends the session (300; 0: never)
//   --charset cp437|utf8    the caller's character set (default: asked at connect)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/command_line.h"

namespace velko {

// The caller's character set: asked of the caller's terminal at connect, or
// given.
enum class DoorCharset : uint8_t { kAsked, kCp437, kUtf8 };

struct DoorOptions {
  bool standardStreams = false;  // --door
  std::string dropFile;          // --dropfile
  std::string saveDirectory;     // --save-dir
  bool telnet = false;           // --telnet
  std::optional<uint32_t> baud;
  std::optional<uint32_t> timeLeftSeconds;
  uint32_t idleSeconds = 300;
  DoorCharset charset = DoorCharset::kAsked;
  bool anyGiven = false;  // any of the options above

  // Whether the program runs as a door.
  bool Wanted() const { return standardStreams || !dropFile.empty(); }
};

inline constexpr CommandLineOption kDoorOption{
    "door", 0, nullptr, "as a door: the caller on standard input and output"};
inline constexpr CommandLineOption kDropFileOption{
    "dropfile", 0, "PATH", "as a door on the socket a DOOR32.SYS file names"};
inline constexpr CommandLineOption kSaveDirectoryOption{
    "save-dir", 0, "DIR", "the door saves applications in DIR (required)"};
inline constexpr CommandLineOption kTelnetOption{"telnet", 0, nullptr,
                                                 "the door's standard input/output is raw telnet"};
inline constexpr CommandLineOption kBaudOption{"baud", 0, "BPS",
                                               "pace the door's output to this line rate"};
inline constexpr CommandLineOption kTimeLeftOption{"time-left", 0, "SECONDS",
                                                   "the caller's time left on the board"};
inline constexpr CommandLineOption kCharsetOption{
    "charset", 0, "SET", "the door's caller uses cp437 or utf8 (default: asked)"};
inline constexpr CommandLineOption kIdleTimeoutOption{
    "idle-timeout", 0, "SECONDS", "end after SECONDS without a key (300; 0: never)"};

// Takes one option by its long name (with its argument); false, with error
// set, for a name that is not a door option or an argument that is not valid.
bool TakeDoorOption(std::string_view name, std::string_view argument, DoorOptions& options,
                    std::string& error);

// Takes every door option the command line gave, and checks what must hold
// once all are taken; savesFiles for a program that saves (which then needs
// --save-dir). false with error set otherwise.
bool DoorOptionsFrom(const CommandLine& line, bool savesFiles, DoorOptions& options,
                     std::string& error);

}  // namespace velko
