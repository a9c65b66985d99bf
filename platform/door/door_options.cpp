/*
 * Turns command-line arguments into the door's options and refuses combinations that contradict
 * each other. Each recognised argument is stored first, and the checks across options run only
 * after the whole line is read, so the order of arguments does not matter to them. The first
 * problem found stops the work with false and a sentence in error. A line without door options
 * passes untouched.
 */
#include "platform/door/door_options.h"

namespace velko {
namespace {

std::optional<uint32_t> WholeNumber(std::string_view text) {
  // Nine digits at most keep the sum within 32 bits: 999999999 fits, while ten digits might not.
  // Signs, spaces and an empty text are refused.
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

// An argument as it may be quoted in a refusal, which goes to the board's
// log: control bytes as '?'.
std::string Quoted(std::string_view text) {
  std::string quoted(text.substr(0, 64));
  for (char& c : quoted) {
    // The cast matters where char is signed: a byte such as 0xEB would be negative there, compare
    // below 0x20 and turn into '?'.
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return "'" + quoted + (text.size() > 64 ? "...'" : "'");
}

}  // namespace

// On false, error holds the refusal, but options may already be changed: anyGiven is set before
// the name is looked at, and a refused number leaves its field empty.
bool TakeDoorOption(std::string_view name, std::string_view argument, DoorOptions& options,
                    std::string& error) {
  auto number = [&](std::optional<uint32_t>& into) {
    into = WholeNumber(argument);
    if (!into) error = "--" + std::string(name) + " takes a whole number, not " + Quoted(argument);
    return into.has_value();
  };
  options.anyGiven = true;
  if (name == "door") {
    options.standardStreams = true;
  } else if (name == "dropfile") {
    options.dropFile = std::string(argument);
  } else if (name == "save-dir") {
    options.saveDirectory = std::string(argument);
  } else if (name == "telnet") {
    options.telnet = true;
  } else if (name == "baud") {
    return number(options.baud);
  } else if (name == "time-left") {
    return number(options.timeLeftSeconds);
  } else if (name == "charset") {
    if (argument == "cp437") {
      options.charset = DoorCharset::kCp437;
    } else if (argument == "utf8") {
      options.charset = DoorCharset::kUtf8;
    } else {
      error = "--charset takes cp437 or utf8, not " + Quoted(argument);
      return false;
    }
  } else if (name == "idle-timeout") {
    // Read into a local first, so that a refused argument leaves the previous idle limit in place.
    std::optional<uint32_t> seconds;
    if (!number(seconds)) return false;
    options.idleSeconds = *seconds;
  } else {
    error = "unknown option " + Quoted("--" + std::string(name));
    return false;
  }
  return true;
}

bool DoorOptionsFrom(const CommandLine& line, bool savesFiles, DoorOptions& options,
                     std::string& error) {
  static constexpr const char* kNames[] = {"door", "dropfile",  "save-dir",     "telnet",
                                           "baud", "time-left", "idle-timeout", "charset"};
  for (const CommandLine::Given& given : line.given) {
    for (const char* name : kNames) {
      // Names outside the list are passed over here without an error. An option given twice keeps
      // its last value, since each overwrites the one before.
      if (given.name == name && !TakeDoorOption(given.name, given.argument, options, error)) {
        return false;
      }
    }
  }
  // Must come before the checks below, which would otherwise demand --save-dir from a program that
  // saves files but is not run as a door.
  if (!options.anyGiven) return true;
  if (options.standardStreams && !options.dropFile.empty()) {
    error = "--door and --dropfile name two connections: give one";
    return false;
  }
  if (!options.Wanted()) {
    error = "the door's options need --door or --dropfile";
    return false;
  }
  if (savesFiles && options.saveDirectory.empty()) {
    error = "a door saves into the directory that --save-dir names, never the current one";
    return false;
  }
  if (!savesFiles && !options.saveDirectory.empty()) {
    error = "this program saves nothing: --save-dir has no use";
    return false;
  }
  if (options.telnet && !options.dropFile.empty()) {
    error = "--telnet is for --door: a DOOR32.SYS socket is telnet when its comm type says so";
    return false;
  }
  return true;
}

}  // namespace velko
