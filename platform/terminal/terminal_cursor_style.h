// The terminal's cursor style (DECSCUSR) as found, put back at every end.
//
// The programs shape the cursor (CSI 1 SP q, CSI 3 SP q: the PC's blinking
// block and underline). CSI 0 SP q, which VTE, kitty and alacritty take for
// "the style the user configured", is a blinking block to xterm and mlterm,
// whose own default is a steady one. So the style is asked for at the start
// (DECRQSS: DCS $ q SP q ST, answered DCS 1 $ r Ps SP q ST, or DCS 0 $ r ST or
// nothing where the terminal does not know it), and again right after CSI 0
// SP q, where the programs first shape the cursor: what 0 gives is then
// known. The end sends CSI 0 SP q where 0 gives the style found (a terminal's
// own default stays its default, as kitty needs: it reports its configured
// default as 1, and takes 1 for a blinking block), and the style found
// itself where it does not (xterm's steady block: 2); CSI 0 SP q where the
// style was never reported, and where a blinking block was found but what 0
// gives is not known. Pure: reports in, bytes out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/terminal/key_mapper.h"

namespace velko {

// The device-attributes request (DA1), which every terminal answers, after
// the answers to what was asked before it (terminals answer in order).
inline constexpr char kDeviceAttributesRequest[] = "\x1b[c";

class TerminalCursorStyle {
 public:
  // The start's request (DECRQSS for DECSCUSR), to go before the start's
  // device-attributes request.
  static std::string Query();
  // Sent where the programs first shape the cursor: CSI 0 SP q, the request,
  // and a device-attributes request that ends the wait for its answer.
  static std::string DefaultProbe();

  // The probe went out with the fence-th device-attributes request (the
  // second, unless other requests went between the start's and the probe).
  void SetProbeFence(unsigned fence) { probeFence_ = fence; }
  // Reports in the order they came: a cursor style before the first device
  // attributes is the style found, one after them what CSI 0 SP q gives.
  void Take(const TerminalReport& report);
  // The terminal reported its style at the start: it can be put back.
  bool Found() const { return found_.has_value(); }
  // The device-attributes answers taken so far.
  unsigned DeviceAttributesAnswers() const { return deviceAttributes_; }

  // The Ps of the CSI Ps SP q that puts the cursor's style back.
  uint8_t RestoreStyle() const;
  std::string Restore() const;

 private:
  static constexpr uint8_t kBlinkingBlock = 1;
  std::optional<uint8_t> found_;
  std::optional<uint8_t> fromDefault_;
  unsigned deviceAttributes_ = 0;
  unsigned probeFence_ = 2;
};

}  // namespace velko
