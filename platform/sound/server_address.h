// Where the sound server listens and the cookie it may ask for, found the
// way its own clients find them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velko {

// The first unix socket in a server list such as PULSE_SERVER's: entries
// apart by spaces, each "unix:PATH", an absolute path, or another kind
// (tcp:HOST, a host name), which this client does not speak; an entry may
// begin with the machine's id in braces. Nothing when there is no unix one.
std::optional<std::string> UnixSocketInServerList(std::string_view list);

// The server's socket: PULSE_SERVER's first unix one where it is set (none
// when it names only servers over the network), else the user's runtime
// directory's pulse/native where a socket is there.
std::optional<std::string> SoundServerSocket();

// The 256 bytes of PULSE_COOKIE's file, else of ~/.config/pulse/cookie,
// else of ~/.pulse-cookie; zeros when none of them holds as many.
std::vector<uint8_t> SoundServerCookie();

}  // namespace velko
