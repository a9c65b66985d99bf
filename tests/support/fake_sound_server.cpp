/*
 * Serves one client connection after another from a single thread, reading packets, recording them
 * and sending replies. Serve accepts a connection and passes it to Converse, which has ReadPacket
 * take a packet apart, stores it, and then has Answer reply or leaves the client waiting when a
 * hang is asked for. The recorded messages and audio are shared with the test's thread under
 * mutex_. The byte the destructor writes into stopPipe_ is left unread there, so every later poll
 * on the pipe sees it and each nested read or wait returns in turn until the thread ends.
 */
#include "tests/support/fake_sound_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace velko::test {
namespace {

using namespace wire_command;

constexpr uint32_t kNoEntity = 5;  // the error for a command it does not know

void Append32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t Read32(const uint8_t* in) {
  return uint32_t{in[0]} << 24 | uint32_t{in[1]} << 16 | uint32_t{in[2]} << 8 | in[3];
}

// Repeats the request's tag, by which the client tells which request is answered. Without a body
// it is a bare acknowledgement with a payload of 10 bytes.
std::vector<uint8_t> ReplyTo(uint32_t tag, const WireFields& body = WireFields()) {
  WireFields message;
  message.U32(kReply).U32(tag).Raw(body.Bytes());
  return WirePacket(message.Bytes());
}

}  // namespace

WireFields& WireFields::U32(uint32_t value) {
  bytes_.push_back('L');
  Append32(bytes_, value);
  return *this;
}

WireFields& WireFields::U64(uint64_t value, char type) {
  bytes_.push_back(static_cast<uint8_t>(type));
  Append32(bytes_, static_cast<uint32_t>(value >> 32));
  Append32(bytes_, static_cast<uint32_t>(value));
  return *this;
}

WireFields& WireFields::Bool(bool value) {
  bytes_.push_back(value ? '1' : '0');
  return *this;
}

WireFields& WireFields::String(const std::string& value) {
  bytes_.push_back('t');
  bytes_.insert(bytes_.end(), value.begin(), value.end());
  bytes_.push_back(0);
  return *this;
}

WireFields& WireFields::Timeval(uint32_t seconds, uint32_t microseconds) {
  bytes_.push_back('T');
  Append32(bytes_, seconds);
  Append32(bytes_, microseconds);
  return *this;
}

WireFields& WireFields::Raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

// The five words make the 20 bytes that ReadPacket reads as a descriptor. The length counts the
// payload only: a bare reply of 10 bytes becomes a packet of 30 with length 10.
std::vector<uint8_t> WirePacket(const std::vector<uint8_t>& payload, uint32_t channel) {
  std::vector<uint8_t> packet;
  Append32(packet, static_cast<uint32_t>(payload.size()));
  Append32(packet, channel);
  Append32(packet, 0);
  Append32(packet, 0);
  Append32(packet, 0);
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

FakeSoundServer::FakeSoundServer(Options options) : options_(std::move(options)) {
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, as the copy below takes size() + 1 bytes, its
  // closing zero included.
  if (listener_ < 0 || options_.socketPath.size() >= sizeof address.sun_path ||
      pipe2(stopPipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make the fake sound server's socket");
  }
  std::memcpy(address.sun_path, options_.socketPath.c_str(), options_.socketPath.size() + 1);
  if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 4) != 0) {
    throw std::runtime_error("cannot listen on " + options_.socketPath);
  }
  // Started last: the thread uses the listener and the pipe at once, and a client can connect as
  // soon as the constructor returns.
  thread_ = std::thread([this] { Serve(); });
}

FakeSoundServer::~FakeSoundServer() {
  // The thread must have ended before the descriptors it polls are closed; a closed number could
  // be given to another file while it is still in use here.
  const char stop = 1;
  [[maybe_unused]] const ssize_t written = write(stopPipe_[1], &stop, 1);
  thread_.join();
  close(listener_);
  close(stopPipe_[0]);
  close(stopPipe_[1]);
  unlink(options_.socketPath.c_str());
}

std::vector<FakeSoundServer::Message> FakeSoundServer::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<uint8_t> FakeSoundServer::Audio() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return audio_;
}

void FakeSoundServer::Serve() {
  while (true) {
    pollfd watched[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) continue;
    if (watched[1].revents != 0) return;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    const int on = 1;
    setsockopt(connection, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    Converse(connection);
    close(connection);
  }
}

void FakeSoundServer::Converse(int connection) {
  std::vector<uint8_t> payload;
  while (true) {
    uint32_t channel = 0;
    Message message;
    if (!ReadPacket(connection, payload, channel, message)) return;
    // 0xFFFFFFFF marks control packets; whatever comes on another channel is kept as audio,
    // without a comparison with kChannel.
    if (channel != 0xFFFFFFFF) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        audio_.insert(audio_.end(), payload.begin(), payload.end());
      }
      if (options_.requestAgain) {
        // Asks for as many bytes as just came, so the client's allowance stays level: a packet of
        // 4096 bytes is followed by a request for 4096.
        WireFields request;
        request.U32(kRequest)
            .U32(0xFFFFFFFF)
            .U32(kChannel)
            .U32(static_cast<uint32_t>(payload.size()));
        Send(connection, WirePacket(request.Bytes()));
      }
      continue;
    }
    {
      // Stored before the answer goes out, so a test that has seen the client act on a reply finds
      // the message in Messages().
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(message);
    }
    const Hang hang = options_.hang;
    if ((hang == Hang::kAuth && message.command == kAuth) ||
        (hang == Hang::kCreate && message.command == kCreatePlaybackStream) ||
        (hang == Hang::kDrain &&
         (message.command == kDrainPlaybackStream || message.command == kDeletePlaybackStream))) {
      Mark();
      continue;  // read on, never answer
    }
    Answer(connection, message);
    // The creation has been answered by now, so the client has its stream and goes on to send into
    // a socket nobody reads.
    if (hang == Hang::kReading && message.command == kCreatePlaybackStream) {
      WaitForStop(connection);
      return;
    }
  }
}

// Reads no more: once the client has sent anything that stays unread, the
// hang has begun (the client then waits for an answer that never comes, or
// blocks writing once its socket's buffer is full).
void FakeSoundServer::WaitForStop(int connection) {
  bool marked = false;
  while (true) {
    pollfd stop{stopPipe_[0], POLLIN, 0};
    // The wait of 20 ms also paces the look at the unread bytes; the connection is not polled, as
    // its unread data would end each poll at once.
    if (poll(&stop, 1, 20) > 0) return;
    int unread = 0;
    if (!marked && ioctl(connection, FIONREAD, &unread) == 0 && unread > 0) {
      Mark();
      marked = true;
    }
  }
}

void FakeSoundServer::Answer(int connection, const Message& message) {
  // An empty vector sends nothing. These bytes and those of options_.answer go out as they are,
  // with no descriptor added.
  if (options_.before) Send(connection, options_.before(message.command, message.tag));
  if (options_.answer) {
    if (auto bytes = options_.answer(message.command, message.tag)) {
      Send(connection, *bytes);
      return;
    }
  }
  WireFields body;
  switch (message.command) {
    case kAuth:
      body.U32(35);
      break;
    case kSetClientName:
      body.U32(7);  // the client's index
      break;
    case kCreatePlaybackStream:
      body.U32(kChannel).U32(9).U32(options_.grantBytes);  // channel, sink input, bytes asked
      body.U32(0x400000).U32(1536).U32(1536).U32(384);     // the buffer's metrics
      body.Raw({'a', 5, 1, 0, 0, 0xBB, 0x80, 'm', 1, 0});  // float32le mono 48 kHz, mono map
      body.U32(0).String("fake").Bool(false).U64(4000, 'U');
      break;
    case kGetPlaybackLatency: {
      uint64_t written = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        written = audio_.size();
      }
      // 4 ms in the sink, all that was written played.
      body.U64(4000, 'U').U64(0, 'U').Bool(true).Timeval(0, 0).Timeval(0, 0);
      body.U64(written, 'r').U64(written, 'r').U64(0).U64(0);
      break;
    }
    case kDrainPlaybackStream:
    case kDeletePlaybackStream:
      break;
    default: {
      WireFields error;
      error.U32(kError).U32(message.tag).U32(kNoEntity);
      Send(connection, WirePacket(error.Bytes()));
      return;
    }
  }
  Send(connection, ReplyTo(message.tag, body));
}

// False ends the conversation: the client closed, the server stops, or the packet breaks the
// format. Command, tag and fields are filled in for control packets only.
bool FakeSoundServer::ReadPacket(int connection, std::vector<uint8_t>& payload, uint32_t& channel,
                                 Message& message) {
  uint8_t descriptor[20];
  // The first bytes, with the credentials that may come with them.
  size_t got = 0;
  // recvmsg is used for these bytes because the credentials come as ancillary data, which the
  // plain recv in ReadExactly would lose.
  while (got == 0) {
    pollfd watched[2] = {{connection, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) continue;
    if (watched[1].revents != 0) return false;
    iovec part{descriptor, sizeof descriptor};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t read = recvmsg(connection, &header, 0);
    if (read <= 0) return false;
    got = static_cast<size_t>(read);
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
        ucred sender{};
        std::memcpy(&sender, CMSG_DATA(c), sizeof sender);
        message.credentials = true;
        message.pid = sender.pid;
        message.uid = sender.uid;
      }
    }
  }
  if (!ReadExactly(connection, descriptor + got, sizeof descriptor - got)) return false;
  const uint32_t length = Read32(descriptor);
  channel = Read32(descriptor + 4);
  if (length > (1u << 20)) return false;
  payload.resize(length);
  if (!ReadExactly(connection, payload.data(), length)) return false;
  if (channel != 0xFFFFFFFF) return true;
  // Two 'L' fields of five bytes each lead the payload: the command's value is at 1 to 4, the
  // tag's at 6 to 9, the rest from 10 on.
  if (length < 10 || payload[0] != 'L' || payload[5] != 'L') return false;
  message.command = Read32(payload.data() + 1);
  message.tag = Read32(payload.data() + 6);
  message.fields.assign(payload.begin() + 10, payload.end());
  return true;
}

bool FakeSoundServer::ReadExactly(int connection, uint8_t* into, size_t length) {
  while (length > 0) {
    pollfd watched[2] = {{connection, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) continue;
    if (watched[1].revents != 0) return false;
    const ssize_t read = recv(connection, into, length, 0);
    if (read <= 0) return false;
    into += read;
    length -= static_cast<size_t>(read);
  }
  return true;
}

void FakeSoundServer::Send(int connection, const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a client that has gone into an error return; a SIGPIPE would end the
    // whole test process by default.
    const ssize_t done = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (done <= 0) return;
    sent += static_cast<size_t>(done);
  }
}

void FakeSoundServer::Mark() const {
  if (options_.hangMark.empty()) return;
  close(open(options_.hangMark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
}

}  // namespace velko::test
