/*
 * Settles the options and the drop file into one DoorSession and a pair of descriptors, then runs
 * the program on a DoorMachine built from them. Every check comes before the DoorConnection is
 * made, and a failed one ends the process through Refuse. Where both sources give a value, the
 * command line wins for the line rate and the smaller wins for the time left.
 */
#include "platform/door/run_as_door.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/door/door_connection.h"
#include "platform/door/door_machine.h"
#include "platform/door/drop_file.h"

namespace velko {
namespace {

// Being noreturn, it lets callers go on without an else: drop is dereferenced right after its
// check.
[[noreturn]] void Refuse(const std::string& programName, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", programName.c_str(), message.c_str());
  std::exit(1);
}

// The directory to save in, as an absolute path; it must exist and take
// files.
std::string SaveDirectory(const std::string& programName, const std::string& given) {
  char resolved[PATH_MAX];
  // The absolute path keeps naming the same directory if the working directory changes later.
  if (realpath(given.c_str(), resolved) == nullptr) {
    Refuse(programName, "the save directory " + given + " does not exist");
  }
  struct stat status {};
  if (stat(resolved, &status) != 0 || !S_ISDIR(status.st_mode)) {
    Refuse(programName, "the save directory " + given + " is not a directory");
  }
  // Creating a file in a directory takes both write and search permission.
  if (access(resolved, W_OK | X_OK) != 0) {
    Refuse(programName, "the save directory " + given + " does not take new files");
  }
  return resolved;
}

}  // namespace

void RunAsDoor(const std::string& programName, const DoorOptions& options,
               const std::function<void(Machine&)>& program) {
  DoorSession session;
  if (!options.saveDirectory.empty()) {
    session.saveDirectory = SaveDirectory(programName, options.saveDirectory);
  }
  session.idleSeconds = options.idleSeconds;
  session.charset = options.charset;
  session.secondsLeft = options.timeLeftSeconds;
  int input = STDIN_FILENO;
  int output = STDOUT_FILENO;
  uint32_t baud = 0;
  session.telnet = options.telnet;
  if (!options.dropFile.empty()) {
    std::string error;
    const std::optional<DropFile> drop = ReadDropFile(options.dropFile, error);
    if (!drop) Refuse(programName, error);
    switch (drop->commType) {
      case DropFile::CommType::kTelnet:
        if (!IsConnectedStreamSocket(drop->commHandle, error)) Refuse(programName, error);
        input = output = drop->commHandle;
        // A telnet comm type turns the protocol on even without --telnet; a local one leaves the
        // option's choice.
        session.telnet = true;
        break;
      case DropFile::CommType::kSerial:
        Refuse(programName,
               "the drop file names a serial line: run the door on standard input and output "
               "(--door) instead");
      case DropFile::CommType::kLocal:
        break;  // the sysop at the board's console: standard input and output
    }
    baud = drop->baud;
    // Caps instead of wrapping: 71582789 minutes times 60 is 4294967340, which would come out as
    // 44 seconds.
    const uint32_t dropSeconds =
        drop->minutesLeft > UINT32_MAX / 60 ? UINT32_MAX : drop->minutesLeft * 60;
    // The shorter limit holds: 30 minutes in the file are 1800 seconds, so --time-left 900 stays
    // and 3600 becomes 1800.
    if (!session.secondsLeft || dropSeconds < *session.secondsLeft) {
      session.secondsLeft = dropSeconds;
    }
    session.caller = "node " + std::to_string(drop->node);
    if (!drop->handle.empty()) session.caller += ", " + NameForLog(drop->handle);
  }
  // Without a drop file neither node nor handle is known: the process tells
  // one session's lines from another's (socat forks one door a caller).
  if (session.caller.empty()) session.caller = "pid " + std::to_string(getpid());
  // Tested for presence, not value, so --baud 0 also replaces the drop file's rate.
  if (options.baud) baud = *options.baud;
  session.lineBitsPerSecond = baud;
  auto connection = std::make_unique<DoorConnection>(input, output, baud);
  DoorMachine machine(std::move(connection), std::move(session));
  machine.Start();
  program(machine);
  // Reached when program returns by itself; the session then ends with code 0 and no report.
  machine.Terminate(0, nullptr);
}

}  // namespace velko
