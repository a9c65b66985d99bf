#include "appgen/dialogue/application_file.h"

#include <array>

namespace velko {
namespace {

// The file holds a title line and an empty line, then one block of nine lines
// per section, each block but the last followed by an empty line. Blocks and
// the lines within a block follow the file's own order, which is not that of
// the forms or of the menu.
struct FileBlock {
  Section section;
  std::array<uint8_t, kFieldsPerSection> fields;  // field numbers, in line order
};

constexpr std::array<FileBlock, kSectionCount> kFileBlocks{{
    {Section::kPersonal, {1, 2, 5, 6, 7, 3, 4, 8, 9}},
    {Section::kAffiliations, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {Section::kArtist, {1, 2, 3, 4, 7, 5, 6, 8, 9}},
    {Section::kWriter, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {Section::kCoder, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {Section::kCourier, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {Section::kSite, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
}};

constexpr uint8_t kFirstBlockLine = 3;
constexpr uint8_t kBlockStride = kFieldsPerSection + 1;  // the block and its separator

// The first line, spelled as the group's files have always had it: the
// group reads the applications it receives by this line, so the spelling
// stays.
constexpr const char kTitle[] = "VELKO Applcation";
constexpr const char kExtension[] = ".VLK";
constexpr uint8_t kNameCharacters = 8;

}  // namespace

const char* YesNoText(uint8_t flag) { return flag != 0 ? "Yes" : "No"; }

PascalString ApplicationFileName(const Answers& answers) {
  PascalString name = answers.Text(FieldPosition{Section::kPersonal, 1}).Left(kNameCharacters);
  name.Append(std::string_view(kExtension));
  return name;
}

PascalString ApplicationLine(const Answers& answers, uint8_t lineNumber) {
  PascalString line;
  if (lineNumber == 1) return PascalString(kTitle);
  if (lineNumber < kFirstBlockLine || lineNumber > kApplicationLineCount) return line;
  const uint8_t offset = static_cast<uint8_t>(lineNumber - kFirstBlockLine);
  const uint8_t lineInBlock = static_cast<uint8_t>(offset % kBlockStride);
  if (lineInBlock == kFieldsPerSection) return line;  // the separator

  const FileBlock& block = kFileBlocks[offset / kBlockStride];
  const FieldPosition at{block.section, block.fields[lineInBlock]};
  const FieldSpec& field = SectionOf(at.section).fields[at.field - 1];
  if (field.fileLabel != nullptr) line.Append(std::string_view(field.fileLabel));
  if (field.editor == FieldEditor::kYesNo) {
    line.Append(std::string_view(YesNoText(answers.Flag(at))));
  } else {
    line.Append(answers.Text(at));
  }
  return line;
}

void SaveApplication(Machine& machine, Runtime& runtime, const Answers& answers) {
  const FileCreation created = machine.CreateFile(ApplicationFileName(answers));
  if (created.error != dos_error::kNone) runtime.RunError(static_cast<uint8_t>(created.error));
  for (uint8_t number = 1; number <= kApplicationLineCount; ++number) {
    PascalString line = ApplicationLine(answers, number);
    line.Append('\r');
    line.Append('\n');
    const uint16_t error = machine.WriteFile(created.handle, line.Data(), line.Length());
    if (error != dos_error::kNone) runtime.RunError(static_cast<uint8_t>(error));
  }
  const uint16_t error = machine.CloseFile(created.handle);
  if (error != dos_error::kNone) runtime.RunError(static_cast<uint8_t>(error));
}

}  // namespace velko
