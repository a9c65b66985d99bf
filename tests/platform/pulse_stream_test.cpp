// The sound server's client against a stand-in server of the test's
// (tests/support/fake_sound_server.h, its wire format written apart from
// the client's): what it sends, field by field, as the server parses it;
// how it takes broken, hostile and hanging servers; where it finds the
// server and its cookie.
#include "platform/sound/pulse_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/pcm_output.h"
#include "platform/sound/server_address.h"
#include "tests/support/fake_sound_server.h"
#include "tests/support/scratch_directory.h"

namespace velko {
namespace {

using Bytes = std::vector<uint8_t>;
using test::FakeSoundServer;
using test::WireFields;
using test::WirePacket;

using test::wire_command::kAuth;
using test::wire_command::kSetClientName;
constexpr uint32_t kCreate = test::wire_command::kCreatePlaybackStream;
constexpr uint32_t kDelete = test::wire_command::kDeletePlaybackStream;
constexpr uint32_t kDrain = test::wire_command::kDrainPlaybackStream;
constexpr uint32_t kLatency = test::wire_command::kGetPlaybackLatency;

// The bytes of a text with its terminating zero.
Bytes Text(const std::string& text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Reply(uint32_t tag, const WireFields& body = WireFields()) {
  WireFields message;
  message.U32(2).U32(tag).Raw(body.Bytes());
  return WirePacket(message.Bytes());
}

// A command from the server (tag 0xFFFFFFFF, as commands not answering
// anything carry).
Bytes Command(uint32_t command, const WireFields& body) {
  WireFields message;
  message.U32(command).U32(0xFFFFFFFF).Raw(body.Bytes());
  return WirePacket(message.Bytes());
}

struct Fixture {
  explicit Fixture(FakeSoundServer::Options server) : scratch("pulse") {
    server.socketPath = (scratch / "native").string();
    fake = std::make_unique<FakeSoundServer>(server);
    options.socketPath = server.socketPath;
    options.applicationName = "VELKO";
    options.mediaName = "PC speaker";
    options.sampleRate = 48000;
    options.targetBytes = 1536;
    options.timeoutMilliseconds = 300;
  }
  test::ScratchDirectory scratch;
  std::unique_ptr<FakeSoundServer> fake;
  pulse::StreamOptions options;
};

// Every field of every request, as the server reads them for protocol
// version 15; the audio exactly as written, as the server asks for it; the
// drain and the deletion at the end.
TEST(PulseStream, SendsEveryFieldTheServerReadsAndTheAudioAsItAsks) {
  FakeSoundServer::Options server;
  server.grantBytes = 192;
  server.requestAgain = true;
  Fixture fixture(server);
  fixture.options.sinkName = "v";
  for (size_t i = 0; i < fixture.options.cookie.size(); ++i) {
    fixture.options.cookie[i] = static_cast<uint8_t>(i * 7);
  }
  Bytes audio(960);
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>(i);
  {
    auto stream = pulse::PulseStream::Open(fixture.options);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->Write(audio.data(), audio.size()));
    const auto latency = stream->Latency();
    ASSERT_TRUE(latency);
    EXPECT_EQ(latency->sinkMicroseconds, 4000u);
    EXPECT_TRUE(latency->playing);
    EXPECT_EQ(latency->writeIndex, 960u);
    EXPECT_EQ(latency->readIndex, 960u);
  }
  EXPECT_EQ(fixture.fake->Audio(), audio);
  const auto messages = fixture.fake->Messages();
  ASSERT_EQ(messages.size(), 6u);
  std::vector<uint32_t> commands;
  for (const auto& message : messages) commands.push_back(message.command);
  EXPECT_EQ(commands,
            (std::vector<uint32_t>{kAuth, kSetClientName, kCreate, kLatency, kDrain, kDelete}));

  EXPECT_EQ(messages[0].fields,
            Concat({{'L', 0, 0, 0, 15, 'x', 0, 0, 1, 0}, fixture.options.cookie}));
  EXPECT_TRUE(messages[0].credentials);
  EXPECT_EQ(messages[0].pid, getpid());
  EXPECT_EQ(messages[0].uid, getuid());

  EXPECT_EQ(messages[1].fields, Concat({{'P', 't'},
                                        Text("application.name"),
                                        {'L', 0, 0, 0, 6, 'x', 0, 0, 0, 6},
                                        Text("VELKO"),
                                        {'N'}}));

  EXPECT_EQ(messages[2].fields,
            Concat({
                {'a', 5, 1, 0, 0, 0xBB, 0x80},        // float32le, one channel, 48000 Hz
                {'m', 1, 0},                          // mono
                {'L', 0xFF, 0xFF, 0xFF, 0xFF},        // no sink index: by name
                Concat({{'t'}, Text("v")}),           // the sink's name
                {'L', 0xFF, 0xFF, 0xFF, 0xFF},        // maxlength: the server's
                {'0'},                                // not corked
                {'L', 0, 0, 6, 0},                    // tlength 1536: 8 ms
                {'L', 0, 0, 6, 0},                    // prebuf the same
                {'L', 0xFF, 0xFF, 0xFF, 0xFF},        // minreq: the server's
                {'L', 0, 0, 0, 0},                    // no sync group
                {'v', 1, 0, 1, 0, 0},                 // volume 100%
                {'0', '0', '0', '0', '0', '0', '0'},  // version 12's flags
                {'0', '1'},                           // not muted; latency adjusted
                Concat({{'P', 't'},
                        Text("media.name"),
                        {'L', 0, 0, 0, 11, 'x', 0, 0, 0, 11},
                        Text("PC speaker"),
                        {'N'}}),
                {'0', '0'},       // version 14: volume not set, no early requests
                {'0', '0', '0'},  // version 15: mute not set, may suspend, made on a suspended sink
            }));
  EXPECT_EQ(messages[3].fields.size(), 5u + 9u);  // the channel and the time sent
  EXPECT_EQ(Bytes(messages[3].fields.begin(), messages[3].fields.begin() + 5),
            (Bytes{'L', 0, 0, 0, FakeSoundServer::kChannel}));
  EXPECT_EQ(messages[4].fields, (Bytes{'L', 0, 0, 0, FakeSoundServer::kChannel}));
  EXPECT_EQ(messages[5].fields, (Bytes{'L', 0, 0, 0, FakeSoundServer::kChannel}));
}

// What a broken or hostile server sends instead of an answer (or before
// it): the stream opens where the client can carry on, and fails where it
// cannot, never reading past what was sent: at once, or where the rest of
// a packet never comes, at its timeout.
struct ServerCase {
  const char* what;
  uint32_t command;                           // the request answered so
  std::function<Bytes(uint32_t tag)> answer;  // empty: the usual answer
  std::function<Bytes(uint32_t tag)> before;  // sent before the answer
  bool opens;
  bool waits = false;  // for the rest of a packet, until the timeout
};

std::vector<ServerCase> ServerCases() {
  const auto garbage = [](uint32_t) { return WirePacket({'x', 'y', 'z'}); };
  return {
      {"AUTH's reply without the version",
       kAuth,
       [](uint32_t tag) { return Reply(tag); },
       {},
       false},
      {"AUTH's version as a 64-bit field",
       kAuth,
       [](uint32_t tag) { return Reply(tag, WireFields().U64(35)); },
       {},
       false},
      {"a server older than version 15",
       kAuth,
       [](uint32_t tag) { return Reply(tag, WireFields().U32(14)); },
       {},
       false},
      {"a packet over the size limit",
       kAuth,
       [](uint32_t) {
         return Bytes{0, 0x10, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
       },
       {},
       false},
      {"a reply cut short",
       kAuth,
       [](uint32_t tag) {
         Bytes packet = Reply(tag, WireFields().U32(35));
         packet.resize(packet.size() - 3);
         return packet;
       },
       {},
       false,
       true},
      {"a message too short for its command and tag", kAuth, garbage, {}, false},
      {"an ERROR for the new stream",
       kCreate,
       [](uint32_t tag) { return WirePacket(WireFields().U32(0).U32(tag).U32(3).Bytes()); },
       {},
       false},
      {"the new stream's reply without what the server asks for",
       kCreate,
       [](uint32_t tag) { return Reply(tag, WireFields().U32(3).U32(9)); },
       {},
       false},
      {"unknown commands, a stray reply and audio between the replies",
       kCreate,
       {},
       [](uint32_t tag) {
         return Concat({Command(200, WireFields().U32(1).String("?")),
                        Command(66, WireFields().U32(0x10).U32(4)),  // a subscription's event
                        Reply(tag + 100, WireFields().U32(1)),
                        WirePacket({1, 2, 3, 4}, FakeSoundServer::kChannel)});
       },
       true},
  };
}

TEST(PulseStream, TakesBrokenAndHostileServersWithoutReadingPastThem) {
  for (const ServerCase& c : ServerCases()) {
    FakeSoundServer::Options server;
    server.answer = [&c](uint32_t command, uint32_t tag) -> std::optional<Bytes> {
      if (command != c.command || !c.answer) return std::nullopt;
      return c.answer(tag);
    };
    server.before = [&c](uint32_t command, uint32_t tag) {
      return command == c.command && c.before ? c.before(tag) : Bytes();
    };
    Fixture fixture(server);
    // A functional bound, far under the timeout of the cases that must not
    // wait for it.
    fixture.options.timeoutMilliseconds = c.waits ? 300 : 20000;
    const auto start = std::chrono::steady_clock::now();
    auto stream = pulse::PulseStream::Open(fixture.options);
    EXPECT_EQ(stream != nullptr, c.opens) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
    if (stream) {
      const Bytes audio(384, 0x55);
      EXPECT_TRUE(stream->Write(audio.data(), audio.size())) << c.what;
    }
  }
}

// Where the server stops: never answering, asking for nothing, no longer
// reading, killing the stream. Each call fails (within its timeout) and the
// stream is done; nothing waits for good.
TEST(PulseStream, EveryWaitOnAServerThatStopsEnds) {
  {
    FakeSoundServer::Options server;
    server.hang = FakeSoundServer::Hang::kAuth;
    Fixture fixture(server);
    EXPECT_FALSE(pulse::PulseStream::Open(fixture.options)) << "AUTH never answered";
  }
  {
    FakeSoundServer::Options server;
    server.grantBytes = 0;
    Fixture fixture(server);
    auto stream = pulse::PulseStream::Open(fixture.options);
    ASSERT_TRUE(stream);
    const Bytes audio(192, 1);
    EXPECT_FALSE(stream->Write(audio.data(), audio.size())) << "nothing asked for";
  }
  {
    FakeSoundServer::Options server;
    server.hang = FakeSoundServer::Hang::kReading;
    Fixture fixture(server);
    auto stream = pulse::PulseStream::Open(fixture.options);
    ASSERT_TRUE(stream);
    const Bytes audio(8u << 20, 1);
    EXPECT_FALSE(stream->Write(audio.data(), audio.size())) << "no longer read";
  }
  {
    FakeSoundServer::Options server;
    server.before = [](uint32_t command, uint32_t) {
      return command == kLatency
                 ? Command(64, WireFields().U32(FakeSoundServer::kChannel))  // killed
                 : Bytes();
    };
    Fixture fixture(server);
    auto stream = pulse::PulseStream::Open(fixture.options);
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->Latency()) << "killed";
    const Bytes audio(192, 1);
    EXPECT_FALSE(stream->Write(audio.data(), audio.size())) << "killed";
  }
  {
    FakeSoundServer::Options server;
    server.answer = [](uint32_t command, uint32_t tag) -> std::optional<Bytes> {
      if (command != kLatency) return std::nullopt;
      return Reply(tag, WireFields().U64(4000, 'U').U64(0, 'U').Bool(true));  // cut short
    };
    Fixture fixture(server);
    auto stream = pulse::PulseStream::Open(fixture.options);
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->Latency()) << "a latency reply cut short";
  }
}

// The output's delay (when a sample written now is heard) is the sink's
// latency and all the server holds of the stream: what was written less
// what the server had read when it answered (here a stream not yet
// playing, so that no time runs off it).
TEST(ServerOutput, TheDelayIsTheSinksLatencyAndWhatTheServerHolds) {
  FakeSoundServer::Options server;
  server.answer = [](uint32_t command, uint32_t tag) -> std::optional<Bytes> {
    if (command != kLatency) return std::nullopt;
    return Reply(tag, WireFields()
                          .U64(4000, 'U')
                          .U64(0, 'U')
                          .Bool(false)
                          .Timeval(0, 0)
                          .Timeval(0, 0)
                          .U64(960, 'r')
                          .U64(480, 'r')  // 480 bytes read: 2.5 ms
                          .U64(0)
                          .U64(0));
  };
  Fixture fixture(server);
  setenv("PULSE_SERVER", ("unix:" + fixture.options.socketPath).c_str(), 1);
  unsetenv("PULSE_SINK");
  auto output = OpenServerOutput(PcmFormat{48000, 8000});
  unsetenv("PULSE_SERVER");
  ASSERT_TRUE(output);
  const std::vector<float> samples(480, 0.5f);  // 10 ms
  ASSERT_TRUE(output->Write(samples.data(), samples.size()));
  std::optional<uint64_t> delay;
  for (int i = 0; i < 200 && !delay; ++i) {
    delay = output->DelayMicroseconds();
    if (!delay) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(delay);
  EXPECT_EQ(*delay, 4000u + 10000u - 2500u);
}

TEST(SoundServerAddress, TheFirstUnixSocketOfTheList) {
  const struct {
    const char* list;
    std::optional<std::string> socket;
  } cases[] = {
      {"unix:/run/user/1000/pulse/native", "/run/user/1000/pulse/native"},
      {"/tmp/pulse/native", "/tmp/pulse/native"},
      {"tcp:localhost:4713", std::nullopt},
      {"localhost", std::nullopt},
      {"tcp:host  unix:/a/native /b/native", "/a/native"},
      {"{0123abcd}unix:/c/native", "/c/native"},
      {"unix:relative/native", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnixSocketInServerList(c.list), c.socket) << c.list;
  }
}

TEST(SoundServerAddress, TheCookieFromPulseCookieElseZeros) {
  const test::ScratchDirectory scratch("cookie");
  Bytes whole(256);
  for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<uint8_t>(255 - i);
  std::ofstream(scratch / "cookie", std::ios::binary)
      .write(reinterpret_cast<const char*>(whole.data()), 256);
  std::ofstream(scratch / "short", std::ios::binary) << "too short";
  setenv("HOME", scratch.String().c_str(), 1);  // no cookie there
  setenv("PULSE_COOKIE", (scratch / "cookie").c_str(), 1);
  EXPECT_EQ(SoundServerCookie(), whole);
  setenv("PULSE_COOKIE", (scratch / "short").c_str(), 1);
  EXPECT_EQ(SoundServerCookie(), Bytes(256, 0));
  unsetenv("PULSE_COOKIE");
  EXPECT_EQ(SoundServerCookie(), Bytes(256, 0));
}

}  // namespace
}  // namespace velko
