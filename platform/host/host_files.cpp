#include "platform/host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/common/cp437.h"
#include "platform/host/alternative_name.h"

namespace velko {
namespace {

uint16_t DosErrorFor(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case EFBIG:
      return dos_error::kDiskWriteError;
    default:
      return dos_error::kAccessDenied;
  }
}

// The temporary file's name: ".NAME.PID.NN.tmp", hidden beside the final
// name, with the process that writes it, so that a later save can tell one
// whose process is gone (killed by SIGKILL, or by a power cut) from one that
// is still being written.
std::string TemporaryName(const std::string& hostName, long pid, unsigned attempt) {
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".%ld.%02u.tmp", pid, attempt);
  return "." + hostName + suffix;
}

// The process id in a temporary file's name of this host name, or 0 when
// the name is not one.
long TemporaryNameProcess(std::string_view name, const std::string& hostName) {
  const std::string prefix = "." + hostName + ".";
  if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return 0;
  name.remove_prefix(prefix.size());
  name.remove_suffix(4);
  // PID "." two digits
  const size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 9 || name.size() != dot + 3) return 0;
  long pid = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i == dot) continue;
    if (name[i] < '0' || name[i] > '9') return 0;
    if (i < dot) pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// The earlier file's ownership and permission bits, carried onto the new
// one: a private application stays private. The owner is changed only where
// the process may (root; otherwise the group of one of the user's groups);
// set-user-ID, set-group-ID and sticky bits are not carried.
void KeepEarlierPermissions(int descriptor, const struct stat& earlier) {
  if (fchown(descriptor, earlier.st_uid, earlier.st_gid) != 0) {
    [[maybe_unused]] const int groupOnly =
        fchown(descriptor, static_cast<uid_t>(-1), earlier.st_gid);
  }
  fchmod(descriptor, earlier.st_mode & 0777);
}

// The directory's entry for the renamed file on disk too, so that a crash
// right after the save cannot bring back the earlier file. Best effort: the
// file is in place whatever the directory's own flush says, and some file
// systems cannot flush a directory at all.
void FlushDirectory(const std::string& directory) {
  const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}

// The name as it may be shown: control bytes (which a name DOS refuses may
// hold) as '?', the rest from CP437 to UTF-8.
std::string PrintableName(const PascalString& dosName) {
  std::string bytes(dosName.View());
  for (char& c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return Cp437ToUtf8(bytes);
}

// The file's name from its path.
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string HostFiles::FailedSave::Sentence(bool withDirectory) const {
  return name + " was not saved" + (withDirectory ? " in " + directory : std::string()) + ": " +
         std::strerror(error);
}

void HostFiles::NoteFailedSave(const std::string& hostName, int error) {
  failedSaves_.push_back(FailedSave{hostName, directory_, error});
}

HostFiles::HostFiles(std::string directory) : directory_(std::move(directory)) {}

HostFiles::~HostFiles() { DiscardOpenFiles(); }

// Keeps the file inside directory_ by refusing separators, and wants a character other than a
// space before the first dot: A.TXT passes, while .TXT, two dots and an empty name give
// kPathNotFound.
std::optional<std::string> HostFiles::HostName(const PascalString& dosName, uint16_t& error) {
  error = dos_error::kNone;
  bool baseHasCharacter = false;
  bool inBase = true;
  for (uint8_t i = 0; i < dosName.Length(); ++i) {
    const uint8_t ch = dosName[i];
    if (ch == '/' || ch == '\\' || ch < 0x20 || ch == 0x7F) {
      error = dos_error::kPathNotFound;
      return std::nullopt;
    }
    if (ch == '.') inBase = false;
    if (inBase && ch != ' ') baseHasCharacter = true;
  }
  if (!baseHasCharacter) {
    error = dos_error::kPathNotFound;
    return std::nullopt;
  }
  return Cp437ToUtf8(dosName.View());
}

void HostFiles::SetPendingTemporary(const std::string& path) {
  const size_t length = std::min(path.size(), sizeof(pendingTemporary_) - 1);
  std::memcpy(pendingTemporary_, path.data(), length);
  pendingTemporary_[length] = '\0';
}

FileCreation HostFiles::Create(const PascalString& name) {
  if (faults_.refuseCreate) {
    NoteFailedSave(PrintableName(name), EACCES);
    return FileCreation{*faults_.refuseCreate, 0};
  }
  uint16_t error = dos_error::kNone;
  const std::optional<std::string> hostName = HostName(name, error);
  if (!hostName) {
    NoteFailedSave(PrintableName(name), EINVAL);
    return FileCreation{error, 0};
  }
  OpenFile file;
  file.dosName = name;
  file.finalPath = directory_ + "/" + *hostName;
  // A directory at the name can never be replaced by the file: refuse now,
  // before anything is written (unless the file will take another name).
  struct stat existing {};
  const bool hasEarlier = lstat(file.finalPath.c_str(), &existing) == 0;
  if (!keepExisting_ && hasEarlier && S_ISDIR(existing.st_mode)) {
    NoteFailedSave(*hostName, EISDIR);
    return FileCreation{dos_error::kAccessDenied, 0};
  }
  // An earlier regular file lends its permissions (a symbolic link is
  // replaced, and its target has nothing to say); a new file gets what the
  // umask gives any created file. Created no wider than the earlier file,
  // the temporary file never shows its content to more users than that did.
  // A file that is kept (another caller's) lends nothing to a new name.
  const bool keepsEarlier = !keepExisting_ && hasEarlier && S_ISREG(existing.st_mode);
  const mode_t mode = keepsEarlier ? existing.st_mode & 0777 : 0666;
  RemoveStaleTemporaries(*hostName);
  for (unsigned attempt = 0; attempt < 100 && file.descriptor < 0; ++attempt) {
    file.temporaryPath = directory_ + "/" + TemporaryName(*hostName, getpid(), attempt);
    // Named for the signal handler before the file exists, so that no
    // moment has the file on disk without its name there to remove it by.
    SetPendingTemporary(file.temporaryPath);
    file.descriptor = open(file.temporaryPath.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (file.descriptor < 0 && errno != EEXIST) {
      const int reason = errno;
      RestorePendingTemporary();
      NoteFailedSave(*hostName, reason);
      return FileCreation{DosErrorFor(reason), 0};
    }
  }
  if (file.descriptor < 0) {
    RestorePendingTemporary();
    NoteFailedSave(*hostName, EEXIST);
    return FileCreation{dos_error::kAccessDenied, 0};
  }
  if (keepsEarlier) KeepEarlierPermissions(file.descriptor, existing);
  const uint16_t handle = nextHandle_++;
  open_[handle] = std::move(file);
  bytesWritten_ = 0;
  return FileCreation{dos_error::kNone, handle};
}

uint16_t HostFiles::Write(uint16_t handle, const uint8_t* data, uint16_t count) {
  auto it = open_.find(handle);
  if (it == open_.end()) return dos_error::kInvalidHandle;
  size_t allowed = count;
  if (faults_.failAfterBytes) {
    const uint64_t room =
        bytesWritten_ >= *faults_.failAfterBytes ? 0 : *faults_.failAfterBytes - bytesWritten_;
    if (room < allowed) allowed = static_cast<size_t>(room);
  }
  size_t done = 0;
  while (done < allowed) {
    const ssize_t n = ::write(it->second.descriptor, data + done, allowed - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (it->second.failureErrno == 0) it->second.failureErrno = errno;
      it->second.failure = DosErrorFor(errno);
      return it->second.failure;
    }
    done += static_cast<size_t>(n);
  }
  bytesWritten_ += done;
  if (done != count) {
    // The fault's disk, full.
    if (it->second.failureErrno == 0) it->second.failureErrno = ENOSPC;
    it->second.failure = dos_error::kDiskWriteError;
  }
  return it->second.failure;
}

uint16_t HostFiles::Close(uint16_t handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return dos_error::kInvalidHandle;
  OpenFile file = std::move(it->second);
  open_.erase(it);
  uint16_t error = file.failure;
  int reason = file.failureErrno;
  auto fail = [&](int systemError) {
    error = DosErrorFor(systemError);
    reason = systemError;
  };
  if (error == dos_error::kNone && faults_.failClose) {
    error = *faults_.failClose;
    reason = EIO;
  }
  if (error == dos_error::kNone && fsync(file.descriptor) != 0) fail(errno);
  if (::close(file.descriptor) != 0 && error == dos_error::kNone) fail(errno);
  if (error == dos_error::kNone && keepExisting_) {
    error = LinkUnderFreeName(file, reason);
  } else if (error == dos_error::kNone) {
    if (std::rename(file.temporaryPath.c_str(), file.finalPath.c_str()) == 0) {
      lastSavedPath_ = file.finalPath;
    } else {
      fail(errno);
    }
  }
  if (error != dos_error::kNone)
    NoteFailedSave(BaseName(file.finalPath), reason != 0 ? reason : EIO);
  // Linked in under a name of its own, the temporary name goes.
  if (error != dos_error::kNone || keepExisting_) unlink(file.temporaryPath.c_str());
  if (error == dos_error::kNone) FlushDirectory(directory_);
  RestorePendingTemporary();
  return error;
}

uint16_t HostFiles::LinkUnderFreeName(OpenFile& file, int& reason) {
  for (unsigned number = 0; number <= kMostAlternativeNames; ++number) {
    std::string path = file.finalPath;
    if (number > 0) {
      uint16_t error = dos_error::kNone;
      const std::optional<std::string> hostName =
          HostName(AlternativeName(file.dosName, number), error);
      if (!hostName) {
        reason = EINVAL;
        return error;
      }
      path = directory_ + "/" + *hostName;
    }
    if (link(file.temporaryPath.c_str(), path.c_str()) == 0) {
      lastSavedPath_ = path;
      return dos_error::kNone;
    }
    if (errno != EEXIST) {
      reason = errno;
      return DosErrorFor(errno);
    }
  }
  reason = EEXIST;
  return dos_error::kAccessDenied;  // every name taken
}

void HostFiles::RemoveStaleTemporaries(const std::string& hostName) const {
  DIR* directory = opendir(directory_.c_str());
  if (directory == nullptr) return;
  const int descriptor = dirfd(directory);
  while (const dirent* entry = readdir(directory)) {
    const long pid = TemporaryNameProcess(entry->d_name, hostName);
    // Only a process that is gone: kill() says ESRCH. A live one (EPERM:
    // another user's) is still writing; this process's own files may
    // belong to another program it runs.
    if (pid <= 0 || pid == static_cast<long>(getpid())) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat found {};
    if (fstatat(descriptor, entry->d_name, &found, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(found.st_mode) || found.st_uid != geteuid()) continue;
    unlinkat(descriptor, entry->d_name, 0);
  }
  closedir(directory);
}

void HostFiles::RestorePendingTemporary() {
  pendingTemporary_[0] = '\0';
  // The highest handle still open takes the single slot.
  if (!open_.empty()) SetPendingTemporary(open_.rbegin()->second.temporaryPath);
}

void HostFiles::DiscardOpenFiles() {
  for (auto& [handle, file] : open_) {
    ::close(file.descriptor);
    unlink(file.temporaryPath.c_str());
    // A write that failed before the program gave up on the file.
    if (file.failureErrno != 0) NoteFailedSave(BaseName(file.finalPath), file.failureErrno);
  }
  open_.clear();
  pendingTemporary_[0] = '\0';
}

}  // namespace velko
