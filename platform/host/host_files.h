// DOS file creation, writing and closing carried onto a POSIX file system.
//
// A name is checked by the rules DOS applies before anything is created: one
// that would leave the directory ("/" or "\"), holds a control character, or
// has an empty base name (".VLK") is refused. The CP437 name becomes UTF-8.
// The content goes to a temporary file in the same directory, which is
// flushed and renamed over the final name when the file is closed (and the
// directory flushed after it): a failure never leaves a half-written file
// and never destroys an earlier one, and an existing symbolic link at the
// name is replaced, never written through. The new file keeps an earlier
// file's permission bits (and owner and group where the process may set
// them); other names of an earlier file (hard links) keep the earlier
// content. A temporary file of the same name whose process is gone (killed
// while saving) is removed by the next save of that name.
//
// Where earlier files must be kept (KeepExistingFiles), the finished file is
// linked in under its name only if nothing is there yet, else under the first
// free AlternativeName: the link is atomic, so files closed at the same
// moment by other processes take different names and none is lost.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/machine.h"
#include "console/pascal_string.h"

namespace velko {

class HostFiles {
 public:
  // A file that was not saved: its host name (printable), the directory and
  // the system's reason (an errno value), for the line that tells the user.
  struct FailedSave {
    std::string name;
    std::string directory;
    int error = 0;
    // "NAME was not saved: REASON", and with the directory "NAME was not
    // saved in DIRECTORY: REASON".
    std::string Sentence(bool withDirectory) const;
  };

  // Faults a test can ask for.
  struct Faults {
    std::optional<uint16_t> refuseCreate;    // CreateFile fails with this error
    std::optional<uint64_t> failAfterBytes;  // writes past this many bytes fail (disk full)
    std::optional<uint16_t> failClose;       // CloseFile fails with this error
  };

  explicit HostFiles(std::string directory = ".");
  ~HostFiles();
  HostFiles(const HostFiles&) = delete;
  HostFiles& operator=(const HostFiles&) = delete;

  void SetDirectory(std::string directory) { directory_ = std::move(directory); }
  // From now on no file replaces another (see above).
  void KeepExistingFiles() { keepExisting_ = true; }
  // The path the most recently closed file was saved under, or "".
  const std::string& LastSavedPath() const { return lastSavedPath_; }
  // Every file that was to be saved and was not, in order.
  const std::vector<FailedSave>& FailedSaves() const { return failedSaves_; }
  Faults& faults() { return faults_; }

  FileCreation Create(const PascalString& name);
  uint16_t Write(uint16_t handle, const uint8_t* data, uint16_t count);
  uint16_t Close(uint16_t handle);

  // Removes the temporary file of every file still open: the program ended
  // before it finished writing.
  void DiscardOpenFiles();
  // The temporary path of the most recently created open file, as a
  // NUL-terminated string that a signal handler may unlink, or "".
  const char* PendingTemporaryPath() const { return pendingTemporary_; }

  // The host name for a DOS name, or nothing (with the DOS error) when DOS
  // would refuse it.
  static std::optional<std::string> HostName(const PascalString& dosName, uint16_t& error);

 private:
  struct OpenFile {
    int descriptor = -1;
    PascalString dosName;
    std::string temporaryPath;
    std::string finalPath;
    uint16_t failure = dos_error::kNone;  // a failed write: closing discards the file
    int failureErrno = 0;                 // and the system's reason
  };
  void NoteFailedSave(const std::string& hostName, int error);
  void SetPendingTemporary(const std::string& path);
  // Links the finished temporary file in under the first free name; returns
  // the DOS error (and sets reason, the errno, on a failure).
  uint16_t LinkUnderFreeName(OpenFile& file, int& reason);
  // Removes the temporary files of this name that processes now gone left.
  void RemoveStaleTemporaries(const std::string& hostName) const;
  // Back to the newest file still open, or "" when none is.
  void RestorePendingTemporary();

  std::string directory_;
  bool keepExisting_ = false;
  std::string lastSavedPath_;
  std::vector<FailedSave> failedSaves_;
  Faults faults_;
  uint64_t bytesWritten_ = 0;
  uint16_t nextHandle_ = 5;  // 0-4 are the standard DOS handles
  std::map<uint16_t, OpenFile> open_;
  char pendingTemporary_[4096] = {};
};

}  // namespace velko
