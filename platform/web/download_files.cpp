/*
 * Keeps each created file in memory under its handle, gathers the written bytes, and hands name
 * and content to deliver_ on Close; a file never closed is not delivered.
 */
#include "platform/web/download_files.h"

#include "platform/host/host_files.h"

namespace velko {

FileCreation DownloadFiles::Create(const PascalString& name) {
  uint16_t error = dos_error::kNone;
  const std::optional<std::string> hostName = HostFiles::HostName(name, error);
  if (!hostName) return FileCreation{error, 0};
  // Taken only once the name is accepted, so a failed Create uses up no handle.
  const uint16_t handle = nextHandle_++;
  open_[handle] = OpenFile{*hostName, {}};
  return FileCreation{dos_error::kNone, handle};
}

uint16_t DownloadFiles::Write(uint16_t handle, const uint8_t* data, uint16_t count) {
  auto it = open_.find(handle);
  if (it == open_.end()) return dos_error::kInvalidHandle;
  it->second.bytes.append(reinterpret_cast<const char*>(data), count);
  return dos_error::kNone;
}

uint16_t DownloadFiles::Close(uint16_t handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return dos_error::kInvalidHandle;
  // Moved out and erased first, so the handle is already invalid while deliver_ runs.
  OpenFile file = std::move(it->second);
  open_.erase(it);
  deliver_(file.name, file.bytes);
  return dos_error::kNone;
}

}  // namespace velko
