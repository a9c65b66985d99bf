// Feeds arbitrary bytes to the picture and form source readers (and, when
// both read, to the form composer and the source writer): none may crash,
// hang or read out of bounds, and whatever reads as a picture must survive
// being written out and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "appgen/dialogue/section_fields.h"
#include "fuzz/fuzz_check.h"
#include "tools/pictures/form_pictures.h"
#include "tools/pictures/picture_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velko;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  PictureParse picture = ParsePictureSource(text);
  if (const Picture* parsed = std::get_if<Picture>(&picture)) {
    const auto bytes = EncodeScreenImage(*parsed);
    const Picture decoded = DecodeScreenCells(bytes.data() + 6, parsed->blank, "again");
    if (const auto written = WritePictureSource(decoded)) {
      PictureParse reread = ParsePictureSource(*written);
      const Picture* again = std::get_if<Picture>(&reread);
      FUZZ_CHECK(again != nullptr && EncodeScreenImage(*again) == bytes);
    }
  }
  FormListParse forms = ParseFormSource(text);
  if (const auto* list = std::get_if<std::vector<FormDescription>>(&forms)) {
    const Picture frame;
    for (const FormDescription& form : *list) (void)ComposeForm(frame, form, kSections);
  }
  return 0;
}
