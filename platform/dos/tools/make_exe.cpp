// Wraps a program image linked at offset 0x100 (as for a .COM) in an MZ
// .EXE header, so that it may be larger than one segment:
//   velko_dos_make_exe IMAGE.bin PROGRAM.EXE
// The header starts the program with CS on the program segment prefix
// (0xFFF0 paragraphs from the load segment, which DOS puts 0x100 bytes behind
// it) and IP at 0x100, SS on the data segment and SP at the stack's top, and
// asks DOS for the memory up to the program's declared end. The values come
// from the info block that the start-up code keeps behind its first jump
// ("VLKX", memory end, stack top, data segment's paragraph).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kImageOrigin = 0x100;
constexpr uint16_t kHeaderParagraphs = 2;  // 32 bytes: no relocations

uint32_t ReadLong(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
         (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IMAGE.bin PROGRAM.EXE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
  size_t info = 0;
  constexpr size_t kInfoSize = 16;
  while (info + kInfoSize <= image.size() && info < 16 &&
         std::string(image.begin() + static_cast<long>(info),
                     image.begin() + static_cast<long>(info) + 4) != "VLKX") {
    ++info;
  }
  if (info + kInfoSize > image.size() || info >= 16) {
    std::fprintf(stderr, "%s: no VLKX info block at the image's start\n", argv[1]);
    return 1;
  }
  const uint32_t memoryEnd = ReadLong(image, info + 4);
  const uint32_t stackTop = ReadLong(image, info + 8);
  const uint32_t dataParagraph = ReadLong(image, info + 12);
  const uint32_t imageEnd = kImageOrigin + static_cast<uint32_t>(image.size());
  if (memoryEnd < imageEnd || stackTop > 0xFFFE || dataParagraph > 0xFFFF) {
    std::fprintf(stderr, "%s: bad memory end or stack top\n", argv[1]);
    return 1;
  }
  const uint32_t fileSize = kHeaderParagraphs * 16u + static_cast<uint32_t>(image.size());
  const uint32_t extraParagraphs = (memoryEnd - imageEnd + 15) / 16;
  if (extraParagraphs > 0xFFFF || fileSize > 0x9FFFFu) {
    std::fprintf(stderr, "%s: too large for DOS\n", argv[1]);
    return 1;
  }

  const uint32_t stackSegment = (0xFFF0 + dataParagraph) & 0xFFFF;  // the data segment
  std::vector<uint8_t> header(kHeaderParagraphs * 16u, 0);
  header[0] = 'M';
  header[1] = 'Z';
  PutWord(header, 2, fileSize % 512);          // bytes in the last page
  PutWord(header, 4, (fileSize + 511) / 512);  // pages
  PutWord(header, 6, 0);                       // relocations
  PutWord(header, 8, kHeaderParagraphs);       // header size
  PutWord(header, 10, extraParagraphs);        // minimum extra memory
  PutWord(header, 12, extraParagraphs);        // maximum: no more
  PutWord(header, 14, stackSegment);           // SS, relative
  PutWord(header, 16, stackTop);               // SP
  PutWord(header, 20, kImageOrigin);           // IP
  PutWord(header, 22, 0xFFF0);                 // CS, relative
  PutWord(header, 24, 0x1C);                   // relocation table offset
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<long>(header.size()));
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
  return out ? 0 : 1;
}
