// A save directory that fails under a running program, as a user's disk
// does: full (a 64 KB tmpfs filled before the program starts) or turned
// read-only while the program runs (the tmpfs made read-only once the test
// says so, by a bind remount: a user namespace may set a mount's own
// read-only flag where a plain remount of the tmpfs is refused). The mount
// is private to the program: a mount namespace of its own (unshare -rm,
// which needs no privilege where user namespaces are allowed). Where there
// is none, a full disk is stood in for by a file size limit (the write
// fails with "File too large") and a read-only one by taking the write
// permission away (which root ignores: then there is no way, and the test
// says so).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velko::test {

enum class SaveFault { kFull, kReadOnly };

struct FailingSaveRun {
  std::vector<std::string> argv;  // what to start instead of the program
  std::string reason;             // the system's words for the failure
  std::string skip;               // not "": this fault cannot be made here, and why
};

inline bool PrivateMountsAvailable() {
  return std::system(
             "unshare -rm sh -c 'mount -t tmpfs -o size=64k none /tmp' "
             ">/dev/null 2>&1") == 0;
}

// The program (argv, its directory to save in: directory, where it also
// starts) with the fault; for kReadOnly the directory turns read-only once
// the file trigger exists.
inline FailingSaveRun WithFailingSaveDirectory(SaveFault fault, const std::string& directory,
                                               const std::string& trigger,
                                               const std::vector<std::string>& argv) {
  std::string program;
  for (const std::string& word : argv) program += " '" + word + "'";
  FailingSaveRun run;
  // The program in the background with the terminal or connection as its
  // standard input (sh gives a background job /dev/null otherwise), the
  // change made once the trigger is there, and the program's end as the
  // script's.
  const std::string whenTriggered = "exec 9<&0; " + program + " <&9 9<&- & pid=$!; exec 9<&-; " +
                                    "while [ ! -e '" + trigger + "' ]; do sleep 0.05; done; ";
  const std::string end = "wait $pid";
  const bool mounts = PrivateMountsAvailable();
  if (fault == SaveFault::kFull && mounts) {
    run.reason = "No space left on device";
    run.argv = {"/usr/bin/unshare", "-rm", "/bin/sh", "-c",
                "mount -t tmpfs -o size=64k none '" + directory + "' || exit 99; cd '" + directory +
                    "'; cat /dev/zero > .fill 2>/dev/null; exec" + program};
  } else if (fault == SaveFault::kFull) {
    run.reason = "File too large";
    run.argv = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec" + program};
  } else if (mounts) {
    run.reason = "Read-only file system";
    run.argv = {"/usr/bin/unshare", "-rm", "/bin/sh", "-c",
                "mount -t tmpfs -o size=1m none '" + directory + "' || exit 99; cd '" + directory +
                    "'; " + whenTriggered + "mount -o bind,remount,ro '" + directory + "'; " + end};
  } else if (geteuid() != 0) {
    run.reason = "Permission denied";
    run.argv = {"/bin/sh", "-c", whenTriggered + "chmod a-w '" + directory + "'; " + end};
  } else {
    run.skip =
        "root writes into a directory whose permissions refuse it, and no private mount "
        "namespace (unshare -rm) is available here to mount one read-only";
  }
  return run;
}

}  // namespace velko::test
