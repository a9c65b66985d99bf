#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/sound/pcm_output.h"

namespace velko {

bool SoundServerRunning() {
  if (std::getenv("PULSE_SERVER") != nullptr) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr) return false;
  struct stat socket {};
  return stat((std::string(runtime) + "/pulse/native").c_str(), &socket) == 0 &&
         S_ISSOCK(socket.st_mode);
}

std::unique_ptr<PcmOutput> OpenDefaultOutput(const PcmFormat& format) {
  if (SoundServerRunning()) {
    if (auto output = OpenServerOutput(format)) return output;
  }
  return OpenAlsaOutput(format);
}

void LoadDefaultOutputLibrary() {
  LoadSoundLibrary(SoundServerRunning() ? kServerLibrary : kAlsaLibrary);
}

void* LoadSoundLibrary(const char* name) {
  return dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

}  // namespace velko
