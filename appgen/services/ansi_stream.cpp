// The device's text streams: a 128-byte buffer in front of the device's
// four driver operations.
#include "appgen/services/ansi_device.h"

namespace velko {

void AnsiStream::Prepare() {
  mode_ = StreamMode::kClosed;
  fill_ = 0;
}

bool AnsiStream::Open(OpenMode mode) { return device_.DriverOpen(*this, mode); }
bool AnsiStream::Transfer() { return device_.DriverTransfer(*this); }
bool AnsiStream::Flush() { return device_.DriverFlush(*this); }
bool AnsiStream::Close() { return device_.DriverClose(*this); }

void AnsiStream::Put(uint8_t ch) {
  buffer_[fill_++] = ch;
  if (fill_ == kBufferSize) Transfer();
}

void AnsiStream::Write(uint8_t ch) {
  if (mode_ != StreamMode::kOutput) return;
  Put(ch);
  Flush();
}

void AnsiStream::Write(std::string_view text) {
  if (mode_ != StreamMode::kOutput) return;
  // As Put one byte at a time, a buffer's worth at once.
  const char* next = text.data();
  size_t remaining = text.size();
  while (remaining > 0) {
    const size_t room = kBufferSize - fill_;
    const size_t piece = remaining < room ? remaining : room;
    // One block copy: as a loop of byte stores it cost a tenth of the time
    // of a stream dense in control sequences.
    __builtin_memcpy(buffer_ + fill_, next, piece);
    fill_ = static_cast<uint8_t>(fill_ + piece);
    next += piece;
    remaining -= piece;
    if (fill_ == kBufferSize) Transfer();
  }
  Flush();
}

void AnsiStream::Write(const PascalString& text) { Write(text.View()); }

bool AnsiStream::Read(uint8_t& /*ch*/) {
  // The driver's transfer delivers nothing to an input stream, so every read
  // finds the end of input at once.
  if (mode_ == StreamMode::kInput) Transfer();
  return false;
}

}  // namespace velko
