// What the door benchmarks share: a typical application as a person types
// it (one key at a time, screen by screen), and the caller's line, which
// carries the door's bytes no faster than its rate, as a modem would.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velko::bench {

using Clock = std::chrono::steady_clock;

// One screen's keys, each sent on its own, and the text that shows the next
// screen has come.
struct Step {
  std::vector<std::string> keys;
  const char* screen;
};

inline void AddText(std::vector<std::string>& keys, const std::string& text) {
  for (const char c : text) keys.emplace_back(1, c);
}

inline void AddRepeated(std::vector<std::string>& keys, const std::string& key, int count) {
  for (int i = 0; i < count; ++i) keys.push_back(key);
}

// The typical application of a caller with this handle.
inline std::vector<Step> TypicalApplication(const std::string& handle = "Nyx") {
  std::vector<Step> steps;
  steps.push_back({{"x"}, "Real Name"});
  Step personal{{}, "ACiD"};
  AddText(personal.keys, handle + "\rAnn Smith\r555-0134\r555-0199\rRome\rLZ\rnone\r");
  AddText(personal.keys, "Long time reader\rFirst time writer\r");
  steps.push_back(personal);
  Step affiliations{{}, "Quit And Save"};
  AddText(affiliations.keys, "old crew\r");
  AddRepeated(affiliations.keys, "\r", 8);
  steps.push_back(affiliations);
  steps.push_back({{"\x1b[B", "\r"}, "# Per Month"});
  Step artist{{}, "Quit And Save"};
  AddText(artist.keys, "Paint Program\r5 years\r3\r9\r\r");
  artist.keys.push_back("\x1b[C");
  AddText(artist.keys, "\r\rLove ANSI\rAnd the scene\r");
  steps.push_back(artist);
  Step save{{}, "Application Saved!"};
  AddRepeated(save.keys, "\x1b[B", 5);
  save.keys.push_back("\r");
  steps.push_back(save);
  return steps;
}

// A connection to the loopback port, or -1.
inline int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The caller's line: the door's bytes from one socket to the other at the
// line's rate, the caller's keys back at once (a few bytes).
class Line {
 public:
  Line(int doorSide, int callerSide, uint32_t bitsPerSecond)
      : doorSide_(doorSide), callerSide_(callerSide), bitsPerSecond_(bitsPerSecond) {
    thread_ = std::thread([this] { Carry(); });
  }
  ~Line() {
    stop_ = true;
    thread_.join();
    close(doorSide_);
    close(callerSide_);
  }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

 private:
  // Reads what is there into buffer; false at the end.
  static bool Take(int from, std::string& buffer) {
    char bytes[4096];
    const ssize_t n = read(from, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    if (n > 0) buffer.append(bytes, static_cast<size_t>(n));
    return true;
  }

  static void Flush(int to, std::string& buffer, size_t most) {
    const size_t count = std::min(most, buffer.size());
    if (count == 0) return;
    const ssize_t n = send(to, buffer.data(), count, MSG_NOSIGNAL);
    if (n > 0) buffer.erase(0, static_cast<size_t>(n));
  }

  void Carry() {
    std::string down;  // door to caller
    std::string up;    // caller to door
    bool open = true;
    double allowance = 0;
    auto last = Clock::now();
    while (!stop_ && (open || !down.empty())) {
      pollfd fds[2] = {{doorSide_, POLLIN, 0}, {callerSide_, POLLIN, 0}};
      poll(fds, 2, 2);
      if (open && (fds[0].revents & (POLLIN | POLLHUP))) open = Take(doorSide_, down);
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        if (!Take(callerSide_, up)) break;
      }
      Flush(doorSide_, up, up.size());
      const auto now = Clock::now();
      if (bitsPerSecond_ == 0) {
        Flush(callerSide_, down, down.size());
      } else {
        allowance += Seconds(now - last) * bitsPerSecond_ / 10.0;
        // An idle line saves no time up for later.
        if (down.empty()) allowance = std::min(allowance, 1.0);
        const size_t most = static_cast<size_t>(allowance);
        const size_t before = down.size();
        Flush(callerSide_, down, most);
        allowance -= static_cast<double>(before - down.size());
      }
      last = now;
    }
    // The door is gone and all it sent has arrived: the caller's end closes.
    shutdown(callerSide_, SHUT_RDWR);
  }

  static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

  int doorSide_;
  int callerSide_;
  uint32_t bitsPerSecond_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One key typed by a person on the caller's terminal: sent; where timed,
// its echo awaited, whole once the line has been quiet for `quiet` after
// its last byte (at 2400 bps a byte takes 4 ms); then the typist's gap
// from this key to the next. The milliseconds from the key to the echo's
// last byte; nothing where not timed or no echo came within timeout.
template <typename Caller, typename Duration>
std::optional<double> TypeKey(Caller& caller, const std::string& key, bool timed, Duration quiet,
                              Duration gap, Duration timeout) {
  const size_t before = caller.Received().size();
  const auto sent = Clock::now();
  caller.Send(key);
  std::optional<double> echo;
  if (timed) {
    size_t seen = before;
    auto lastByte = sent;
    if (caller.WaitUntil(
            [&] {
              const auto now = Clock::now();
              if (caller.Received().size() != seen) {
                seen = caller.Received().size();
                lastByte = now;
              }
              return seen > before && now - lastByte >= quiet;
            },
            timeout)) {
      echo = Seconds(lastByte - sent) * 1000;
    }
  }
  const auto next = sent + gap;
  if (Clock::now() < next) caller.WaitUntil([&] { return Clock::now() >= next; }, gap);
  return echo;
}

inline double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

}  // namespace velko::bench
