#include "platform/terminal/run_in_terminal.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/common/cp437.h"
#include "platform/sound/audio_sink.h"
#include "platform/terminal/iconv_input.h"
#include "platform/terminal/terminal_machine.h"
#include "platform/terminal/terminfo_profile.h"

namespace velko {
namespace {

// The character set of the user's locale.
std::string LocaleCharacterSet() {
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = previous ? previous : "C";
  std::setlocale(LC_CTYPE, "");
  std::string codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

bool IsUtf8(const std::string& codeset) {
  std::string lower;
  for (char c : codeset) {
    if (c != '-' && c != '_') lower += static_cast<char>(c | 0x20);
  }
  return lower == "utf8";
}

// Glyphs and typed characters in the locale's character set.
void UseLocaleCharacterSet(TerminalOptions& options) {
  const std::string codeset = LocaleCharacterSet();
  // A "C" locale says ANSI_X3.4-1968, yet nearly every terminal of today
  // shows UTF-8; only a locale that names another set gets converted glyphs.
  if (IsUtf8(codeset) || codeset == "ANSI_X3.4-1968") return;
  // Typed characters, decoded in the same set; a set iconv does not know
  // types nothing from 0x80 up.
  options.inputCharacters = IconvInput::Open(codeset);
  if (!options.inputCharacters) {
    options.inputCharacters = std::make_shared<SingleByteInput>(SingleByteInput::HighHalf{});
  }
  iconv_t toTerminal = iconv_open(codeset.c_str(), "UTF-8");
  if (toTerminal == reinterpret_cast<iconv_t>(-1)) return;
  options.glyphs = GlyphTable::ForCharacterSet([toTerminal](char32_t cp, char* out) -> size_t {
    std::string utf8;
    AppendUtf8(utf8, cp);
    char* in = utf8.data();
    size_t inLeft = utf8.size();
    size_t outLeft = 4;
    iconv(toTerminal, nullptr, nullptr, nullptr, nullptr);
    if (iconv(toTerminal, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return 0;
    return 4 - outLeft;
  });
  iconv_close(toTerminal);
}

}  // namespace

void RunInTerminal(const std::string& programName, const std::function<void(Machine&)>& program,
                   SoundDeviceOpening opening) {
  std::string error;
  std::unique_ptr<TerminalDevice> device = TerminalDevice::Open(error);
  if (!device) {
    std::fprintf(stderr, "%s: %s\n", programName.c_str(), error.c_str());
    std::exit(1);
  }
  TerminalOptions options;
  options.programName = programName;
  options.profile = ProfileFromTerminfo(ReadTerminfo(device->Descriptor()),
                                        std::getenv("COLORTERM"), std::getenv("TERM"));
  UseLocaleCharacterSet(options);
  options.prepareSoundAfterFirstFrame = opening == SoundDeviceOpening::kAfterFirstFrame;
  std::unique_ptr<AudioSink> audio = OpenDefaultAudioSink();
  TerminalMachine machine(std::move(device), std::move(audio), std::move(options));
  machine.Start();
  program(machine);
  machine.Terminate(0, nullptr);
}

}  // namespace velko
