// The section forms' pictures, built from the field tables so that a label,
// a field area and the editor that later writes into it can never disagree.
// Every form is the shared frame (a picture source) with the labels and field
// areas of its section drawn in, plus the few touches that make one form
// differ from the common rule, listed in a form source:
//
//   form 8                  the picture of the section shown as image 8
//   blank 09                the form's background attribute (hex)
//   labels 09               optional: every label cell in this attribute
//   paint 9 7 2 09          COLUMN ROW COUNT ATTRIBUTE: recolour cells
//   text 27 10 09 "Days"    COLUMN ROW ATTRIBUTE "TEXT": write UTF-8 text
//   clear 22 11 1           COLUMN ROW COUNT: background blanks
//
// Columns and rows count from 0, like the screen.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "appgen/dialogue/section_fields.h"
#include "tools/pictures/picture_source.h"

namespace velko {

inline constexpr uint8_t kLabelFirstAttribute = 0x09;  // light blue
inline constexpr uint8_t kLabelRestAttribute = 0x01;   // blue
inline constexpr uint8_t kColonAttribute = 0x09;
inline constexpr uint8_t kTextAreaAttribute = kFormFieldStyle.fillAttr;  // as EditText fills
inline constexpr uint8_t kTextAreaCharacter = kFormFieldStyle.fillChar;
inline constexpr int kLabelColumn = 9;

struct FormEdit {
  enum class Kind { kPaint, kText, kClear };
  Kind kind = Kind::kPaint;
  int line = 0;
  int column = 0;
  int row = 0;
  int count = 0;  // paint and clear
  uint8_t attribute = 0;
  std::string text;  // CP437, for text
};

struct FormDescription {
  int line = 0;
  uint8_t image = 0;
  uint8_t blank = 0x0F;
  std::optional<uint8_t> labelAttribute;
  std::vector<FormEdit> edits;
};

using FormListParse = std::variant<std::vector<FormDescription>, SourceError>;

// Reads a form source. Never throws on any input.
FormListParse ParseFormSource(std::string_view text);

using PictureBuild = std::variant<Picture, SourceError>;

// Draws one form: the frame, then the fields of the section whose image the
// form names, then the form's own edits. The picture is named "image<N>".
PictureBuild ComposeForm(const Picture& frame, const FormDescription& form,
                         std::span<const SectionSpec> sections);

}  // namespace velko
