// The numbers of the PC that the programs and the platforms share: memory
// segments, the BIOS data area, the I/O ports and their bits, the timer's
// commands, the interrupt vectors, the text colours, the keyboard's scan codes
// and DOS's error numbers. Each fact is written here once.
#pragma once

#include <cstdint>

namespace velko {

namespace segment {
inline constexpr uint16_t kBiosData = 0x0040;
inline constexpr uint16_t kMonochromeText = 0xB000;
inline constexpr uint16_t kColourText = 0xB800;
}  // namespace segment

// Offsets in the BIOS data area (segment 0x0040).
namespace bios_data {
inline constexpr uint16_t kVideoMode = 0x49;       // byte
inline constexpr uint16_t kColumns = 0x4A;         // word
inline constexpr uint16_t kCursorPosition = 0x50;  // page 0: column byte, then row byte
inline constexpr uint16_t kCursorShape = 0x60;     // end scan line byte, then start
inline constexpr uint16_t kTickCount = 0x6C;       // double word, 18.2 per second
inline constexpr uint16_t kRowsMinusOne = 0x84;    // byte (EGA and later)
}  // namespace bios_data

inline constexpr uint8_t kMonochromeMode = 7;

namespace io_port {
inline constexpr uint16_t kTimerChannel0 = 0x40;
inline constexpr uint16_t kTimerChannel2 = 0x42;
inline constexpr uint16_t kTimerCommand = 0x43;
inline constexpr uint16_t kSpeakerControl = 0x61;            // the keyboard controller's port B
inline constexpr uint16_t kAttributeController = 0x3C0;      // index, then value, in turn
inline constexpr uint16_t kAttributeControllerRead = 0x3C1;  // the indexed register
inline constexpr uint16_t kDacReadIndex = 0x3C7;
inline constexpr uint16_t kDacWriteIndex = 0x3C8;
inline constexpr uint16_t kDacData = 0x3C9;
inline constexpr uint16_t kInputStatus = 0x3DA;
}  // namespace io_port

// Bits of the input status register (port 0x3DA).
namespace input_status {
inline constexpr uint8_t kDisplayRetrace = 0x01;  // horizontal or vertical: the beam is off
inline constexpr uint8_t kVerticalRetrace = 0x08;
inline constexpr uint8_t kAnyRetrace = kDisplayRetrace | kVerticalRetrace;
}  // namespace input_status

// Bits of port 0x61 that drive the speaker.
namespace speaker_control {
inline constexpr uint8_t kTimerGate = 0x01;    // channel 2 counts
inline constexpr uint8_t kSpeakerData = 0x02;  // its output reaches the speaker
inline constexpr uint8_t kOn = kTimerGate | kSpeakerData;
}  // namespace speaker_control

// Command bytes for the timer (port 0x43): bits 7-6 the channel, bits 5-4
// how the divisor is written (3: low byte, then high byte), bits 3-1 the
// mode, bit 0 binary counting.
namespace timer_command {
inline constexpr uint8_t kChannel0Latch = 0x00;          // latch channel 0's count for reading
inline constexpr uint8_t kChannel0RateGenerator = 0x34;  // mode 2: one count down per period
inline constexpr uint8_t kChannel0SquareWave = 0x36;     // mode 3: the BIOS's standard setting
inline constexpr uint8_t kChannel2SquareWave = 0xB6;     // mode 3 on the speaker's channel
}  // namespace timer_command

inline constexpr uint32_t kTimerClockHz = 1193181;  // the PIT's input clock

// The interrupt vectors the programs and their run time touch.
inline constexpr uint8_t kDivideErrorInterrupt = 0x00;    // raised by the processor
inline constexpr uint8_t kTimerInterrupt = 0x08;          // IRQ 0, from timer channel 0
inline constexpr uint8_t kVideoBiosInterrupt = 0x10;      // cursor, adapter information
inline constexpr uint8_t kKeyboardBiosInterrupt = 0x16;   // key waiting, read key
inline constexpr uint8_t kCtrlBreakInterrupt = 0x1B;      // called by the keyboard BIOS
inline constexpr uint8_t kDosInterrupt = 0x21;            // DOS's services: files, exit
inline constexpr uint8_t kCtrlCInterrupt = 0x23;          // called by DOS on Ctrl-C
inline constexpr uint8_t kCriticalErrorInterrupt = 0x24;  // DOS's "Abort, Retry, Fail?"

// The PC's text colours: 0-7 as foreground or background, 8-15 (the bright
// ones) as foreground only.
namespace pc_colour {
inline constexpr uint8_t kBlack = 0;
inline constexpr uint8_t kBlue = 1;
inline constexpr uint8_t kGreen = 2;
inline constexpr uint8_t kCyan = 3;
inline constexpr uint8_t kRed = 4;
inline constexpr uint8_t kMagenta = 5;
inline constexpr uint8_t kBrown = 6;
inline constexpr uint8_t kLightGrey = 7;
inline constexpr uint8_t kDarkGrey = 8;
inline constexpr uint8_t kLightBlue = 9;
inline constexpr uint8_t kLightGreen = 10;
inline constexpr uint8_t kLightCyan = 11;
inline constexpr uint8_t kLightRed = 12;
inline constexpr uint8_t kLightMagenta = 13;
inline constexpr uint8_t kYellow = 14;
inline constexpr uint8_t kWhite = 15;

// ANSI's colour numbers (SGR 30-37: black, red, green, yellow, blue, magenta,
// cyan, white) have red in bit 0 and blue in bit 2, the PC's the other way
// round; swapping the two bits turns either into the other. Bit 3 (bright)
// stays.
constexpr uint8_t SwapRedAndBlue(uint8_t colour) {
  return static_cast<uint8_t>((colour & 0x0A) | ((colour & 0x01) << 2) | ((colour >> 2) & 0x01));
}
}  // namespace pc_colour

// The keyboard's scan codes as the keyboard BIOS delivers them: an extended
// key (the arrows, the editing keys, the function keys, Shift-Tab) with
// character 0, any other key with its character.
namespace scan_code {
inline constexpr uint8_t kEscape = 1;
inline constexpr uint8_t kCtrlAt = 3;  // Ctrl-@ (Ctrl-2): an extended key on the PC
inline constexpr uint8_t kBackspace = 14;
inline constexpr uint8_t kTab = 15;
inline constexpr uint8_t kShiftTab = 15;  // the Tab key's, as an extended key
inline constexpr uint8_t kEnter = 28;
inline constexpr uint8_t kZ = 44;
inline constexpr uint8_t kX = 45;   // with Alt, an extended key
inline constexpr uint8_t kF1 = 59;  // F1 to F10 in a row
inline constexpr uint8_t kF10 = 68;
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPageUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPageDown = 81;
inline constexpr uint8_t kInsert = 82;
inline constexpr uint8_t kDelete = 83;
inline constexpr uint8_t kF11 = 133;  // the enhanced keyboard's
inline constexpr uint8_t kF12 = 134;

// The key of each printable ASCII character (0x20-0x7E) on a US keyboard,
// shifted and unshifted characters sharing their key.
inline constexpr uint8_t kOfAscii[95] = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  //  !"#$%&'()*+,-./
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52, 53,  // 0-9 :;<=>?
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // @A-O
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,  12,  // P-Z [\]^_
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // `a-o
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41,      // p-z {|}~
};
// The scan code of a printable ASCII character's key; 0 for any other.
constexpr uint8_t OfAscii(uint8_t character) {
  return character >= 0x20 && character < 0x7F ? kOfAscii[character - 0x20] : 0;
}
}  // namespace scan_code

// The characters of the keys the programs read that are no printable
// character (the keyboard BIOS delivers them beside the key's scan code).
namespace key_code {
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kCtrlX = 24;
inline constexpr uint8_t kCtrlZ = 26;
inline constexpr uint8_t kEscape = 27;
}  // namespace key_code

// DOS error numbers as INT 21h reports them; 0 means success.
namespace dos_error {
inline constexpr uint16_t kNone = 0;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kDiskWriteError = 101;  // what the run time reports for a full disk
}  // namespace dos_error

}  // namespace velko
