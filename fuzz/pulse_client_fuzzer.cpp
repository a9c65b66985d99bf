// What a sound server sends, into the client of its protocol: the input is
// everything the server says (its packets, as many as there are, cut
// anywhere), on a socket whose far end then stops sending. The client opens
// a stream, writes to it, asks its latency (waiting for the answer and
// not) and closes it. Checks: the
// sanitizers' (no read or write outside what was received or held), and
// that every call comes back (the far end's silence ends each wait, within
// libFuzzer's timeout).
//
// Input: the server's bytes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/sound/pulse_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace velko::pulse;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  // The server's side: all it says, then nothing more (its reading end
  // stays open, so that the client's requests are taken).
  size_t sent = 0;
  while (sent < size) {
    const ssize_t done = send(ends[1], bytes + sent, size - sent, MSG_NOSIGNAL);
    if (done <= 0) break;
    sent += static_cast<size_t>(done);
  }
  shutdown(ends[1], SHUT_WR);
  StreamOptions options;
  options.applicationName = "fuzz";
  options.mediaName = "fuzz";
  options.targetBytes = 1536;
  options.timeoutMilliseconds = 50;  // only reached if the far end's end is not seen
  {
    auto stream = PulseStream::OpenOnSocket(ends[0], options);
    if (stream) {
      const std::vector<uint8_t> audio(1000, 0);
      stream->Write(audio.data(), audio.size());
      stream->Latency();
      stream->AskLatency();
      stream->Write(audio.data(), 8);
      stream->HandleWhatCame();
    }
  }
  close(ends[1]);
  return 0;
}
