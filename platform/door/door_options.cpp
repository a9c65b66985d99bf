#include "platform/door/door_options.h"

namespace velko {
namespace {

std::optional<uint32_t> WholeNumber(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

bool TakeDoorOption(std::string_view name, std::string_view argument, DoorOptions& options,
                    std::string& error) {
  auto number = [&](std::optional<uint32_t>& into) {
    into = WholeNumber(argument);
    if (!into)
      error =
          "--" + std::string(name) + " takes a whole number, not '" + std::string(argument) + "'";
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
  } else if (name == "idle-timeout") {
    std::optional<uint32_t> seconds;
    if (!number(seconds)) return false;
    options.idleSeconds = *seconds;
  } else {
    error = "unknown option '--" + std::string(name) + "'";
    return false;
  }
  return true;
}

bool ReadDoorArguments(int argc, const char* const* argv, DoorOptions& options,
                       std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word.substr(0, 2) != "--") {
      error = "unknown argument '" + std::string(word) + "'";
      return false;
    }
    word.remove_prefix(2);
    std::string_view name = word.substr(0, word.find('='));
    std::string_view argument;
    const DoorOptionRow* row = nullptr;
    for (const DoorOptionRow& r : kDoorOptionRows) {
      if (name == r.name) row = &r;
    }
    if (row == nullptr) {
      error = "unknown option '--" + std::string(name) + "'";
      return false;
    }
    if (name.size() < word.size()) {
      argument = word.substr(name.size() + 1);
      if (row->argument == nullptr) {
        error = "option '--" + std::string(name) + "' takes no argument";
        return false;
      }
    } else if (row->argument != nullptr) {
      if (i + 1 >= argc) {
        error = "option '--" + std::string(name) + "' needs an argument";
        return false;
      }
      argument = argv[++i];
    }
    if (!TakeDoorOption(name, argument, options, error)) return false;
  }
  return true;
}

bool CheckDoorOptions(const DoorOptions& options, bool savesFiles, std::string& error) {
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
