#include "platform/door/telnet_filter.h"

namespace velko {
namespace {

using namespace telnet;

// A subnegotiation longer than this is no option this door knows: the
// filter stops skipping it, so a caller's stray SB cannot swallow the keys.
constexpr unsigned kLongestSubnegotiation = 512;

bool WeDo(uint8_t option) {
  return option == kEcho || option == kSuppressGoAhead || option == kBinary;
}
bool TheyMay(uint8_t option) { return option == kSuppressGoAhead || option == kBinary; }

void Command(std::string& out, uint8_t verb, uint8_t option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

std::string TelnetFilter::Greeting() {
  std::string offers;
  for (const uint8_t option : {kEcho, kSuppressGoAhead, kBinary}) {
    ours_[option].state = Side::State::kWantYes;
    Command(offers, kWill, option);
  }
  for (const uint8_t option : {kSuppressGoAhead, kBinary}) {
    theirs_[option].state = Side::State::kWantYes;
    Command(offers, kDo, option);
  }
  return offers;
}

void TelnetFilter::Negotiate(uint8_t verb, uint8_t option, std::string& replies) {
  using State = Side::State;
  const bool aboutOurs = verb == kDo || verb == kDont;
  const bool wantsOn = verb == kDo || verb == kWill;
  Side& side = aboutOurs ? ours_[option] : theirs_[option];
  const uint8_t on = aboutOurs ? kWill : kDo;
  const uint8_t off = aboutOurs ? kWont : kDont;
  if (!wantsOn) {
    side.refused = false;  // off again: a later request is answered anew
    if (side.state == State::kYes) Command(replies, off, option);
    // Otherwise it was off already, or this answers our own request.
    side.state = State::kNo;
    return;
  }
  switch (side.state) {
    case State::kYes:
      return;  // on already: nothing changes, nothing is said
    case State::kWantYes:
      side.state = State::kYes;  // the answer to our offer
      return;
    case State::kWantNo:
      // The answer to our turning it off should have been off: it stays off
      // (RFC 1143 calls this an error of the other side).
      side.state = State::kNo;
      return;
    case State::kNo:
      break;
  }
  if (aboutOurs ? WeDo(option) : TheyMay(option)) {
    side.state = State::kYes;
    Command(replies, on, option);
  } else if (!side.refused) {
    side.refused = true;
    Command(replies, off, option);
  }
}

void TelnetFilter::Data(uint8_t byte, std::string& data) {
  if (afterCr_) {
    afterCr_ = false;
    if (byte == '\0' || byte == '\n') return;  // the rest of Enter
  }
  if (byte == '\r') afterCr_ = true;
  data += static_cast<char>(byte);
}

bool TelnetFilter::Feed(std::string_view bytes, std::string& data, std::string& replies) {
  bool breakAsked = false;
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kCommand;
        } else {
          Data(byte, data);
        }
        break;
      case State::kCommand:
        state_ = State::kData;
        if (byte == kIac) {
          Data(byte, data);
        } else if (byte >= kWill && byte <= kDont) {
          verb_ = byte;
          state_ = State::kOption;
        } else if (byte == kSb) {
          subnegotiationLength_ = 0;
          state_ = State::kSubnegotiation;
        } else if (byte == kInterruptProcess || byte == kBreak) {
          breakAsked = true;
        }
        // Anything else (NOP, Data Mark, Go Ahead, Are You There, the
        // erase commands) carries nothing for the door.
        break;
      case State::kOption:
        Negotiate(verb_, byte, replies);
        state_ = State::kData;
        break;
      case State::kSubnegotiation:
      case State::kSubnegotiationCommand:
        if (++subnegotiationLength_ > kLongestSubnegotiation) {
          state_ = State::kData;
        } else if (state_ == State::kSubnegotiationCommand) {
          state_ = byte == kSe ? State::kData : State::kSubnegotiation;
        } else if (byte == kIac) {
          state_ = State::kSubnegotiationCommand;
        }
        break;
    }
  }
  return breakAsked;
}

void TelnetFilter::Escape(std::string_view bytes, std::string& out) {
  for (const char c : bytes) {
    out += c;
    if (static_cast<uint8_t>(c) == kIac) out += c;
  }
}

}  // namespace velko
