// The telnet protocol on a caller's raw connection, reduced to what a door
// needs: the door echoes and wants no go-ahead signals (it offers WILL ECHO
// and WILL SUPPRESS-GO-AHEAD), and eight-bit CP437 both ways (BINARY); every
// other option the caller asks for is refused. Commands are taken out of the
// data, IAC IAC is a data byte 0xFF, Interrupt Process and Break are the
// break request, and Enter, which telnet sends as CR NUL or CR LF, comes out
// as one CR. Negotiation follows each option's state (the Q method of RFC
// 1143): a request that changes nothing is not answered, so two sides that
// disagree never loop, and a refused option is refused once until the caller
// turns it off again, so that no input makes the answers grow faster than
// the caller's own requests change state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velko {

namespace telnet {
inline constexpr uint8_t kIac = 255;
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kSb = 250;
inline constexpr uint8_t kInterruptProcess = 244;
inline constexpr uint8_t kBreak = 243;
inline constexpr uint8_t kSe = 240;

inline constexpr uint8_t kBinary = 0;
inline constexpr uint8_t kEcho = 1;
inline constexpr uint8_t kSuppressGoAhead = 3;
}  // namespace telnet

class TelnetFilter {
 public:
  // The door's opening offers, sent once when the session starts.
  std::string Greeting();

  // Bytes from the caller: the data goes to data, answers to the caller's
  // negotiation to replies; returns whether a break was asked for.
  bool Feed(std::string_view bytes, std::string& data, std::string& replies);

  // Output for the caller with every 0xFF doubled, as telnet data.
  static void Escape(std::string_view bytes, std::string& out);

 private:
  enum class State { kData, kCommand, kOption, kSubnegotiation, kSubnegotiationCommand };
  // One side of an option: on, off, or waiting for the answer to our own
  // request to turn it on or off; and whether a request to turn it on was
  // refused since the caller last turned it off.
  struct Side {
    enum class State : uint8_t { kNo, kYes, kWantNo, kWantYes };
    State state = State::kNo;
    bool refused = false;
  };

  void Negotiate(uint8_t verb, uint8_t option, std::string& replies);
  void Data(uint8_t byte, std::string& data);

  State state_ = State::kData;
  uint8_t verb_ = 0;
  unsigned subnegotiationLength_ = 0;
  bool afterCr_ = false;
  std::array<Side, 256> ours_{};    // WILL/WONT: what this end does
  std::array<Side, 256> theirs_{};  // DO/DONT: what the caller's end does
};

}  // namespace velko
