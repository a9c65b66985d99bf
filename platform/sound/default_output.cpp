/*
 * Picks the sound server or ALSA afresh at every opening, so a server started later is found.
 */
#include <dlfcn.h>

#include "platform/sound/pcm_output.h"
#include "platform/sound/server_address.h"

namespace velko {

std::unique_ptr<PcmOutput> OpenDefaultOutput(const PcmFormat& format) {
  if (SoundServerSocket()) {
    if (auto output = OpenServerOutput(format)) return output;
  }
  return OpenAlsaOutput(format);
}

void LoadDefaultOutputLibrary() {
  // The handle can be dropped: RTLD_NODELETE keeps the library mapped.
  if (!SoundServerSocket()) LoadSoundLibrary(kAlsaLibrary);
}

void* LoadSoundLibrary(const char* name) {
  return dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

}  // namespace velko
