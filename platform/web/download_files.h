// DOS file creation, writing and closing for a web page: the file is kept
// in memory while the program writes it and handed over whole (as a
// download) when it is closed without a failure, so a run that aborts part
// way hands over nothing. Names follow the same DOS rules as on a host file
// system (HostFiles::HostName): a name DOS would refuse is refused before
// anything is created.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "console/machine.h"
#include "console/pascal_string.h"

namespace velko {

class DownloadFiles {
 public:
  // Receives a finished file: its name (UTF-8) and its bytes.
  using Deliver = std::function<void(const std::string& name, const std::string& bytes)>;

  explicit DownloadFiles(Deliver deliver) : deliver_(std::move(deliver)) {}

  FileCreation Create(const PascalString& name);
  uint16_t Write(uint16_t handle, const uint8_t* data, uint16_t count);
  uint16_t Close(uint16_t handle);
  // Forgets every file still open: the program ended before closing it.
  void DiscardOpenFiles() { open_.clear(); }

 private:
  struct OpenFile {
    std::string name;
    std::string bytes;
  };
  Deliver deliver_;
  uint16_t nextHandle_ = 5;  // 0-4 are the standard DOS handles
  std::map<uint16_t, OpenFile> open_;
};

}  // namespace velko
