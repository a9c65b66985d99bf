#include "platform/host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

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

}  // namespace

HostFiles::HostFiles(std::string directory) : directory_(std::move(directory)) {}

HostFiles::~HostFiles() { DiscardOpenFiles(); }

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
  if (faults_.refuseCreate) return FileCreation{*faults_.refuseCreate, 0};
  uint16_t error = dos_error::kNone;
  const std::optional<std::string> hostName = HostName(name, error);
  if (!hostName) return FileCreation{error, 0};
  OpenFile file;
  file.dosName = name;
  file.finalPath = directory_ + "/" + *hostName;
  // A directory at the name can never be replaced by the file: refuse now,
  // before anything is written (unless the file will take another name).
  struct stat existing {};
  if (!keepExisting_ && lstat(file.finalPath.c_str(), &existing) == 0 &&
      S_ISDIR(existing.st_mode)) {
    return FileCreation{dos_error::kAccessDenied, 0};
  }
  static_assert(sizeof(time_t) >= 4);
  const unsigned long salt = static_cast<unsigned long>(getpid()) * 2654435761u ^
                             static_cast<unsigned long>(time(nullptr));
  for (unsigned attempt = 0; attempt < 100 && file.descriptor < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08lx%02u.tmp", salt & 0xFFFFFFFFul, attempt);
    file.temporaryPath = directory_ + "/." + *hostName + suffix;
    // Named for the signal handler before the file exists, so that no
    // moment has the file on disk without its name there to remove it by.
    SetPendingTemporary(file.temporaryPath);
    file.descriptor = open(file.temporaryPath.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (file.descriptor < 0 && errno != EEXIST) {
      RestorePendingTemporary();
      return FileCreation{DosErrorFor(errno), 0};
    }
  }
  if (file.descriptor < 0) {
    RestorePendingTemporary();
    return FileCreation{dos_error::kAccessDenied, 0};
  }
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
      it->second.failure = DosErrorFor(errno);
      return it->second.failure;
    }
    done += static_cast<size_t>(n);
  }
  bytesWritten_ += done;
  if (done != count) it->second.failure = dos_error::kDiskWriteError;
  return it->second.failure;
}

uint16_t HostFiles::Close(uint16_t handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return dos_error::kInvalidHandle;
  OpenFile file = std::move(it->second);
  open_.erase(it);
  uint16_t error = file.failure;
  if (error == dos_error::kNone && faults_.failClose) error = *faults_.failClose;
  if (error == dos_error::kNone && fsync(file.descriptor) != 0) error = DosErrorFor(errno);
  if (::close(file.descriptor) != 0 && error == dos_error::kNone) error = DosErrorFor(errno);
  if (error == dos_error::kNone && keepExisting_) {
    error = LinkUnderFreeName(file);
  } else if (error == dos_error::kNone) {
    if (std::rename(file.temporaryPath.c_str(), file.finalPath.c_str()) == 0) {
      lastSavedPath_ = file.finalPath;
    } else {
      error = DosErrorFor(errno);
    }
  }
  if (error != dos_error::kNone || keepExisting_) unlink(file.temporaryPath.c_str());
  RestorePendingTemporary();
  return error;
}

uint16_t HostFiles::LinkUnderFreeName(OpenFile& file) {
  for (unsigned number = 0; number <= kMostAlternativeNames; ++number) {
    std::string path = file.finalPath;
    if (number > 0) {
      uint16_t error = dos_error::kNone;
      const std::optional<std::string> hostName =
          HostName(AlternativeName(file.dosName, number), error);
      if (!hostName) return error;
      path = directory_ + "/" + *hostName;
    }
    if (link(file.temporaryPath.c_str(), path.c_str()) == 0) {
      lastSavedPath_ = path;
      return dos_error::kNone;
    }
    if (errno != EEXIST) return DosErrorFor(errno);
  }
  return dos_error::kAccessDenied;  // every name taken
}

void HostFiles::RestorePendingTemporary() {
  pendingTemporary_[0] = '\0';
  if (!open_.empty()) SetPendingTemporary(open_.rbegin()->second.temporaryPath);
}

void HostFiles::DiscardOpenFiles() {
  for (auto& [handle, file] : open_) {
    ::close(file.descriptor);
    unlink(file.temporaryPath.c_str());
  }
  open_.clear();
  pendingTemporary_[0] = '\0';
}

}  // namespace velko
