// A stand-in sound server on a unix socket of the test's own: it speaks just
// enough of the native protocol for one playback stream at a time, written
// here apart from the client's code (so that a test of one against the
// other checks the wire, not the code against itself), and keeps what the
// clients sent. It can hang where a real server has been seen to, or answer
// a command with any bytes a test gives it.
//
//   FakeSoundServer server({.socketPath = (scratch / "native").string()});
//   ... PULSE_SERVER=unix:<socketPath> ...
//   server.Messages();  // every control message the clients sent
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velko::test {

// The commands the stand-in server knows, by their numbers on the wire,
// written here apart from the client's own list so that the tests check
// the wire rather than the client against itself.
namespace wire_command {
inline constexpr uint32_t kError = 0;
inline constexpr uint32_t kReply = 2;
inline constexpr uint32_t kCreatePlaybackStream = 3;
inline constexpr uint32_t kDeletePlaybackStream = 4;
inline constexpr uint32_t kAuth = 8;
inline constexpr uint32_t kSetClientName = 9;
inline constexpr uint32_t kDrainPlaybackStream = 12;
inline constexpr uint32_t kGetPlaybackLatency = 14;
inline constexpr uint32_t kRequest = 61;
}  // namespace wire_command

// A message's fields as the server writes them (big-endian, typed).
class WireFields {
 public:
  WireFields& U32(uint32_t value);
  WireFields& U64(uint64_t value, char type = 'R');
  WireFields& Bool(bool value);
  WireFields& String(const std::string& value);
  WireFields& Timeval(uint32_t seconds, uint32_t microseconds);
  WireFields& Raw(const std::vector<uint8_t>& bytes);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A packet: its descriptor (length, channel, no offset, no flags) and payload.
std::vector<uint8_t> WirePacket(const std::vector<uint8_t>& payload, uint32_t channel = 0xFFFFFFFF);

class FakeSoundServer {
 public:
  enum class Hang {
    kNone,
    kAuth,     // never answers AUTH
    kCreate,   // never answers CREATE_PLAYBACK_STREAM
    kReading,  // stops reading once the stream is made, so that writes block
    kDrain,    // never answers the drain or the deletion
  };
  struct Options {
    std::string socketPath;
    Hang hang = Hang::kNone;
    std::string hangMark;  // a file made when the hang begins
    // The bytes the stream may take at once, granted when it is made; each
    // audio packet is then asked for again (a REQUEST of its size) when
    // requestAgain is set, as a playing sink would.
    uint32_t grantBytes = 16u << 20;
    bool requestAgain = false;
    // What is sent instead of the usual answer to a command (by command and
    // tag); nothing: the usual answer.
    std::function<std::optional<std::vector<uint8_t>>(uint32_t command, uint32_t tag)> answer;
    // What is sent before the answer (commands between replies).
    std::function<std::vector<uint8_t>(uint32_t command, uint32_t tag)> before;
  };
  struct Message {
    uint32_t command = 0;
    uint32_t tag = 0;
    std::vector<uint8_t> fields;  // after the command and the tag
    bool credentials = false;     // the packet came with the sender's credentials
    pid_t pid = 0;
    uid_t uid = 0;
  };
  // The stream's channel in the usual answers.
  static constexpr uint32_t kChannel = 3;

  explicit FakeSoundServer(Options options);
  ~FakeSoundServer();
  FakeSoundServer(const FakeSoundServer&) = delete;
  FakeSoundServer& operator=(const FakeSoundServer&) = delete;

  std::vector<Message> Messages() const;
  std::vector<uint8_t> Audio() const;  // every audio byte sent on the stream's channel

 private:
  void Serve();
  void Converse(int connection);
  bool ReadPacket(int connection, std::vector<uint8_t>& payload, uint32_t& channel,
                  Message& message);
  void Answer(int connection, const Message& message);
  void Send(int connection, const std::vector<uint8_t>& bytes);
  void Mark() const;
  void WaitForStop(int connection);
  bool ReadExactly(int connection, uint8_t* into, size_t length);

  Options options_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
  std::vector<uint8_t> audio_;
  std::thread thread_;
};

}  // namespace velko::test
