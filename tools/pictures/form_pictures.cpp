/*
 * Reads a form source into form descriptions and draws each description as a full screen picture.
 * Parsing goes line by line: the first word picks the directive, settings and edits go to the form
 * named last, and the first mistake ends the parse with its place. ComposeForm then works in
 * layers, with a copy of the frame at the bottom, the section's fields over it and the form's
 * edits on top. Cells are written without range checks at that stage, so edits must arrive within
 * the limits that the parser enforces.
 */
#include "tools/pictures/form_pictures.h"

#include <cstring>

#include "platform/common/cp437.h"
#include "tools/pictures/source_lines.h"

namespace velko {
namespace {

// The picture row and column stay unset, because a form source has no layers that they could refer
// to.
SourceError ErrorAt(int line, int column, std::string message) {
  return SourceError{line, column, std::nullopt, std::nullopt, std::move(message)};
}

// Takes plain decimal digits only, so a sign or a blank fails. The three-digit cap keeps the value
// at 999 or less, which rules out overflow; it also counts leading zeros, so "080" is 80 but
// "0080" is refused.
std::optional<int> ParseNumber(std::string_view text, int limit) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > limit) return std::nullopt;
  return value;
}

// The helpers read words_ and line_ as they stand for the current line, so they work only while
// Run is handling one.
class FormParser {
 public:
  explicit FormParser(std::string_view text) : lines_(SplitSourceLines(text)) {}

  // An error drops the forms read before it. A source with no directives gives an empty list, not
  // an error.
  FormListParse Run() {
    for (const SourceLine& line : lines_) {
      words_ = SplitWords(line);
      // Skipping lines without words is what lets Directive read words_[0] unchecked.
      if (words_.empty()) continue;
      line_ = &line;
      std::optional<SourceError> error = Directive();
      if (error) return *error;
    }
    // The list is moved out, so a parser is good for one Run.
    return std::move(forms_);
  }

 private:
  // One line: a new form, one of its settings, or an edit of its picture.
  std::optional<SourceError> Directive() {
    const std::string_view word = words_[0].text;
    if (word == "form") return NewForm();
    // Guards forms_.back() below. An unknown word before the first form gets this message too,
    // since directives are told apart only later.
    if (forms_.empty()) {
      return ErrorAt(line_->number, words_[0].column, "'form N' must come first");
    }
    FormDescription& form = forms_.back();
    if (word == "blank") return Attribute("blank HEX-ATTRIBUTE", form.blank);
    if (word == "labels") return Attribute("labels HEX-ATTRIBUTE", form.labelAttribute);
    // The edit is filled in on the side and joins the form only after its last check, so a form
    // never holds half an edit.
    FormEdit edit;
    edit.line = line_->number;
    std::optional<SourceError> error;
    if (word == "paint" || word == "clear") {
      error = CellRun(word == "paint", edit);
    } else if (word == "text") {
      error = Text(edit);
    } else {
      return Wrong(0, "unknown directive '" + std::string(word) + "'");
    }
    if (error) return error;
    // One check serves all three kinds, because text sets count as well. Column 78 with 2 cells
    // ends at 80 and fits; with 3 cells it gives 81 and is refused.
    if (edit.column + edit.count > kPictureColumns) {
      return Wrong(1, "runs past column " + std::to_string(kPictureColumns - 1));
    }
    form.edits.push_back(std::move(edit));
    return std::nullopt;
  }

  // form IMAGE-NUMBER: a form for an image that has none yet.
  std::optional<SourceError> NewForm() {
    if (auto error = Count(1, "form IMAGE-NUMBER")) return error;
    // The limit of 255 makes the cast to uint8_t below lossless. Whether a section is shown as
    // this image is found out only in ComposeForm.
    std::optional<int> image = ParseNumber(words_[1].text, 255);
    if (!image) return Wrong(1, "not an image number");
    for (const FormDescription& form : forms_) {
      if (form.image == *image) return Wrong(1, "this image has a form already");
    }
    FormDescription form;
    form.line = line_->number;
    form.image = static_cast<uint8_t>(*image);
    forms_.push_back(std::move(form));
    return std::nullopt;
  }

  // blank or labels, and the hex attribute they set (the blank cells' or
  // the labels', which may stay unset).
  template <typename Setting>
  std::optional<SourceError> Attribute(const char* usage, Setting& attribute) {
    // The setting is a plain byte for blank and an optional one for labels; the assignment below
    // suits both. A repeated directive replaces the earlier value.
    if (auto error = Count(1, usage)) return error;
    std::optional<uint8_t> value = ParseHexByte(words_[1].text);
    if (!value) return Wrong(1, "not a hex attribute");
    attribute = *value;
    return std::nullopt;
  }

  // paint COLUMN ROW COUNT HEX-ATTRIBUTE, or clear COLUMN ROW COUNT.
  std::optional<SourceError> CellRun(bool paint, FormEdit& edit) {
    // The word count has to be settled first, since the steps below index words_ up to 3 or 4
    // without looking.
    if (auto error = Count(paint ? 4 : 3, paint ? "paint COLUMN ROW COUNT HEX-ATTRIBUTE"
                                                : "clear COLUMN ROW COUNT")) {
      return error;
    }
    edit.kind = paint ? FormEdit::Kind::kPaint : FormEdit::Kind::kClear;
    if (auto error = Place(edit)) return error;
    std::optional<int> count = ParseNumber(words_[3].text, kPictureColumns);
    // ParseNumber accepts 0, so an empty run needs its own refusal.
    if (!count || *count == 0) return Wrong(3, "not a cell count 1 to 80");
    edit.count = *count;
    if (paint) {
      std::optional<uint8_t> value = ParseHexByte(words_[4].text);
      if (!value) return Wrong(4, "not a hex attribute");
      edit.attribute = *value;
    }
    return std::nullopt;
  }

  // text COLUMN ROW HEX "TEXT": the text runs between two quotes, so it may
  // hold blanks (but no quote); a comment may follow.
  std::optional<SourceError> Text(FormEdit& edit) {
    // Only too few words are an error here: a quoted text with blanks in it is split into several
    // words, so the upper end is open.
    if (words_.size() < 5) return Count(4, "text COLUMN ROW HEX-ATTRIBUTE \"TEXT\"");
    edit.kind = FormEdit::Kind::kText;
    if (auto error = Place(edit)) return error;
    std::optional<uint8_t> value = ParseHexByte(words_[3].text);
    if (!value) return Wrong(3, "not a hex attribute");
    edit.attribute = *value;
    const std::string_view text = line_->text;
    // Word columns count from 1 and string offsets from 0. The text is taken from the raw line, as
    // the split words no longer show the blanks between them.
    const size_t open = static_cast<size_t>(words_[4].column - 1);
    if (text[open] != '"') return Wrong(4, "expected a quoted text");
    const size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) return Wrong(4, "the text has no closing quote");
    const size_t after = text.find_first_not_of(" \t", close + 1);
    if (after != std::string_view::npos && text[after] != '#') {
      return ErrorAt(line_->number, static_cast<int>(close) + 2,
                     "nothing may follow the quoted text");
    }
    // In the line: text 27 10 09 "Days" the quotes are at offsets 14 and 19, so 4 bytes from
    // offset 15 are passed on, and the first of them is column 16.
    if (auto error = QuotedCharacters(text.substr(open + 1, close - open - 1),
                                      static_cast<int>(open) + 2, edit.text)) {
      return error;
    }
    if (edit.text.empty()) return Wrong(4, "empty text");
    // Counted after the conversion to CP437, where one byte is one cell; UTF-8 bytes would
    // overstate the width.
    edit.count = static_cast<int>(edit.text.size());
    return std::nullopt;
  }

  // The quoted UTF-8 text, starting at column, as CP437 bytes.
  std::optional<SourceError> QuotedCharacters(std::string_view rest, int column,
                                              std::string& cp437) const {
    while (!rest.empty()) {
      size_t consumed = 0;
      std::optional<char32_t> point = DecodeUtf8(rest, consumed);
      std::optional<uint8_t> byte = point ? UnicodeToCp437(*point) : std::nullopt;
      if (!byte) {
        return ErrorAt(line_->number, column,
                       point ? "character with no CP437 form" : "invalid UTF-8");
      }
      cp437.push_back(static_cast<char>(*byte));
      rest.remove_prefix(consumed);
      // One step per character, however many bytes it took.
      ++column;
    }
    return std::nullopt;
  }

  // Reads words_[1] and words_[2], so callers check the word count before. The edit is changed
  // only when both numbers are good.
  std::optional<SourceError> Place(FormEdit& edit) {
    std::optional<int> column = ParseNumber(words_[1].text, kPictureColumns - 1);
    if (!column) return Wrong(1, "not a column 0 to 79");
    std::optional<int> row = ParseNumber(words_[2].text, kPictureRows - 1);
    if (!row) return Wrong(2, "not a row 0 to 49");
    edit.column = *column;
    edit.row = *row;
    return std::nullopt;
  }

  std::optional<SourceError> Count(size_t count, const char* usage) const {
    if (words_.size() == count + 1) return std::nullopt;
    // Points at the first surplus word, or just past the end of the line when words are missing.
    const int column = words_.size() > count + 1 ? words_[count + 1].column
                                                 : static_cast<int>(line_->text.size()) + 1;
    return ErrorAt(line_->number, column, std::string("expected: ") + usage);
  }

  SourceError Wrong(size_t word, std::string message) const {
    return ErrorAt(line_->number, words_[word].column, std::move(message));
  }

  std::vector<SourceLine> lines_;
  std::vector<Token> words_;
  // Points into lines_, which must not change while Run walks it.
  const SourceLine* line_ = nullptr;
  std::vector<FormDescription> forms_;
};

// No range check: column 80 would land in column 0 of the next row, so callers make sure of the
// place first.
void Put(Picture& picture, int column, int row, uint8_t character, uint8_t attribute) {
  picture.At(column, row) = PictureCell{character, attribute};
}

void PutText(Picture& picture, int column, int row, std::string_view text, uint8_t attribute) {
  for (char c : text) Put(picture, column++, row, static_cast<uint8_t>(c), attribute);
}

// The section of the field tables shown as this image, or nothing.
const SectionSpec* SectionShownAs(uint8_t image, std::span<const SectionSpec> sections) {
  // The search runs to the end, so the last match wins. The result points into the caller's table.
  const SectionSpec* section = nullptr;
  for (const SectionSpec& candidate : sections) {
    if (candidate.image == image) section = &candidate;
  }
  return section;
}

// One field drawn as its editor starts: its label, the colon before its
// area, and the area (a Yes/No selector set to Yes, or the empty text area);
// an error where it does not fit.
std::optional<SourceError> DrawField(Picture& picture, const FormDescription& form,
                                     const FieldSpec& field) {
  // The editors take 1-based places; the field's first cell is one up and
  // one to the left. The colon stands just before the field area.
  const int areaColumn = field.column - 1;
  const int row = field.row - 1;
  // A selector takes 6 cells, "Yes", "/" and "No"; a text area takes one per character it can
  // hold.
  const int width = field.editor == FieldEditor::kYesNo ? 6 : field.maxLength;
  const std::string where =
      "the field at column " + std::to_string(field.column) + ", row " + std::to_string(field.row);
  // The area cannot start in column 0, since the colon needs the cell before it. A field at column
  // 30 has its area at 29: a length of 50 ends at 79 and fits, 52 gives 81 and does not.
  if (areaColumn < 1 || row < 0 || row >= kPictureRows || areaColumn + width > kPictureColumns) {
    return ErrorAt(form.line, 1, where + " does not fit the screen");
  }
  if (field.screenLabel != nullptr) {
    const std::string_view label = field.screenLabel;
    // A label may touch the colon but not cover it. Ten characters from column 9 end in column 18,
    // so the colon can be at 19 and the area at 20 or later.
    if (kLabelColumn + static_cast<int>(label.size()) > areaColumn - 1) {
      return ErrorAt(form.line, 1,
                     "label \"" + std::string(label) + "\" runs into the colon of " + where);
    }
    for (size_t i = 0; i < label.size(); ++i) {
      const uint8_t attribute =
          form.labelAttribute.value_or(i == 0 ? kLabelFirstAttribute : kLabelRestAttribute);
      Put(picture, kLabelColumn + static_cast<int>(i), row, static_cast<uint8_t>(label[i]),
          attribute);
    }
  }
  Put(picture, areaColumn - 1, row, ':', kColonAttribute);
  if (field.editor == FieldEditor::kYesNo) {
    // The picture of a Yes/No selector set to Yes, as the selector draws it.
    PutText(picture, areaColumn, row, "Yes", 0x1F);
    PutText(picture, areaColumn + 3, row, "/", 0x08);
    PutText(picture, areaColumn + 4, row, "No", 0x07);
  } else {
    for (int i = 0; i < field.maxLength; ++i) {
      Put(picture, areaColumn + i, row, kTextAreaCharacter, kTextAreaAttribute);
    }
  }
  return std::nullopt;
}

// The form's own edits over the drawn fields: colours painted, text
// written, cells cleared.
void ApplyEdits(Picture& picture, const std::vector<FormEdit>& edits) {
  // Edits apply in source order, so where two meet the later one wins.
  for (const FormEdit& edit : edits) {
    for (int i = 0; i < edit.count; ++i) {
      PictureCell& cell = picture.At(edit.column + i, edit.row);
      switch (edit.kind) {
        case FormEdit::Kind::kPaint:
          // The character stays. A background cell gets an attribute of its own here and no longer
          // follows the form's blank.
          cell.attribute = edit.attribute;
          break;
        case FormEdit::Kind::kText:
          cell = PictureCell{static_cast<uint8_t>(edit.text[i]), edit.attribute};
          break;
        case FormEdit::Kind::kClear:
          // A default cell has no attribute, so it shows the form's blank attribute again.
          cell = PictureCell{};
          break;
      }
    }
  }
}

}  // namespace

FormListParse ParseFormSource(std::string_view text) { return FormParser(text).Run(); }

PictureBuild ComposeForm(const Picture& frame, const FormDescription& form,
                         std::span<const SectionSpec> sections) {
  const SectionSpec* section = SectionShownAs(form.image, sections);
  if (section == nullptr) {
    return ErrorAt(
        form.line, 1,
        "no section of the field tables is shown as image " + std::to_string(form.image));
  }
  // Drawing on a copy keeps the shared frame unchanged for the next form.
  Picture picture = frame;
  picture.name = "image" + std::to_string(form.image);
  // Recolours the frame's background too, because cells without an attribute take the blank of the
  // picture they are in.
  picture.blank = form.blank;
  for (const FieldSpec& field : section->fields) {
    if (std::optional<SourceError> error = DrawField(picture, form, field)) return *error;
  }
  ApplyEdits(picture, form.edits);
  return picture;
}

}  // namespace velko
