// How a board starts the door: the options on the program's command line.
//
//   --door              the caller's connection is standard input and output
//   --dropfile PATH     a DOOR32.SYS drop file names the connection (a socket)
//   --save-dir DIR      where applications are saved (required for appgen)
//   --telnet            the standard input/output connection is raw telnet
//   --baud BPS          the caller's line rate, to pace the output to
//   --time-left SECONDS the caller's time on the board
//   --idle-timeout SECONDS  how long without a key ends the session (300; 0: never)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velko {

struct DoorOptions {
  bool standardStreams = false;  // --door
  std::string dropFile;          // --dropfile
  std::string saveDirectory;     // --save-dir
  bool telnet = false;           // --telnet
  std::optional<uint32_t> baud;
  std::optional<uint32_t> timeLeftSeconds;
  uint32_t idleSeconds = 300;
  bool anyGiven = false;  // any of the options above

  // Whether the program runs as a door.
  bool Wanted() const { return standardStreams || !dropFile.empty(); }
};

// One row of the door's options for the program's option table.
struct DoorOptionRow {
  const char* name;      // the long name without the dashes
  const char* argument;  // the argument's name, or nullptr
  const char* help;
};

inline constexpr DoorOptionRow kDoorOptionRows[] = {
    {"door", nullptr, "run as a door: the caller's connection is standard input and output"},
    {"dropfile", "PATH", "run as a door on the socket that the DOOR32.SYS file PATH names"},
    {"save-dir", "DIR", "as a door, save applications in DIR (required)"},
    {"telnet", nullptr, "the door's standard input and output carry telnet"},
    {"baud", "BPS", "pace the door's output to the caller's line rate"},
    {"time-left", "SECONDS", "the caller's time left on the board"},
    {"idle-timeout", "SECONDS", "end the door after SECONDS without a key (300; 0: never)"},
};

// Takes one option by its long name (with its argument); false, with error
// set, for a name that is not a door option or an argument that is not valid.
bool TakeDoorOption(std::string_view name, std::string_view argument, DoorOptions& options,
                    std::string& error);

// Takes every argument (as --name, --name=VALUE or --name VALUE); false with
// error set on the first that is not a door option or not valid.
bool ReadDoorArguments(int argc, const char* const* argv, DoorOptions& options, std::string& error);

// What must hold once all options are taken; savesFiles for a program that
// saves (which then needs --save-dir). false with error set otherwise.
bool CheckDoorOptions(const DoorOptions& options, bool savesFiles, std::string& error);

}  // namespace velko
