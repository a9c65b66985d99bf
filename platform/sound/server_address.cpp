/*
 * Works out from environment variables and the file system which unix socket to connect to and
 * which cookie to present. The two lookups are independent: the socket may come out as nothing,
 * while the cookie has its full length whatever was found.
 */
#include "platform/sound/server_address.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/sound/pulse_protocol.h"

namespace velko {
namespace {

bool IsSocket(const std::string& path) {
  struct stat file {};
  return stat(path.c_str(), &file) == 0 && S_ISSOCK(file.st_mode);
}

bool ReadCookie(const std::string& path, std::vector<uint8_t>& cookie) {
  FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) return false;
  std::vector<uint8_t> bytes(pulse::kCookieBytes);
  // A short file leaves the caller's cookie as it was; of a longer one the first kCookieBytes
  // count.
  const bool whole = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  if (whole) cookie = bytes;
  return whole;
}

}  // namespace

std::optional<std::string> UnixSocketInServerList(std::string_view list) {
  size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && (list[at] == ' ' || list[at] == '\t')) ++at;
    size_t end = at;
    while (end < list.size() && list[end] != ' ' && list[end] != '\t') ++end;
    std::string_view entry = list.substr(at, end - at);
    at = end;
    if (!entry.empty() && entry.front() == '{') {
      const size_t close = entry.find('}');
      // An unclosed brace drops this entry and the scan goes on with the next; "{id}unix:/run/s"
      // gives "/run/s".
      if (close == std::string_view::npos) continue;
      entry.remove_prefix(close + 1);
    }
    if (entry.substr(0, 5) == "unix:") entry.remove_prefix(5);
    if (!entry.empty() && entry.front() == '/') return std::string(entry);
  }
  return std::nullopt;
}

std::optional<std::string> SoundServerSocket() {
  // Once set, the variable decides alone: the runtime directory is not tried after it, and the
  // path is not checked to be a socket.
  if (const char* list = std::getenv("PULSE_SERVER")) return UnixSocketInServerList(list);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr) return std::nullopt;
  const std::string socket = std::string(runtime) + "/pulse/native";
  if (!IsSocket(socket)) return std::nullopt;
  return socket;
}

std::vector<uint8_t> SoundServerCookie() {
  std::vector<uint8_t> cookie(pulse::kCookieBytes, 0);
  if (const char* path = std::getenv("PULSE_COOKIE")) {
    if (ReadCookie(path, cookie)) return cookie;
  }
  if (const char* home = std::getenv("HOME")) {
    if (ReadCookie(std::string(home) + "/.config/pulse/cookie", cookie)) return cookie;
    // The result can be ignored, as a failed read leaves the zeros in place.
    ReadCookie(std::string(home) + "/.pulse-cookie", cookie);
  }
  return cookie;
}

}  // namespace velko
