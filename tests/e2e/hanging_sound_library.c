/* A stand-in for the sound library the sink loads where no sound server
 * runs (libasound) that hangs where a real one has been seen to:
 * VELKO_HANG names the call that never comes back ("initialise": the
 * library's own start-up while it is loaded; "open"; "write"; "close"),
 * and the file named by VELKO_HANG_MARK is created when the hang begins. Every other call succeeds,
 * and writes take as long as their samples play. */
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int HangsAt(const char* call) {
  const char* hang = getenv("VELKO_HANG");
  return hang != NULL && strcmp(hang, call) == 0;
}

static void HangIf(const char* call) {
  if (!HangsAt(call)) return;
  const char* mark = getenv("VELKO_HANG_MARK");
  if (mark != NULL) close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  for (;;) pause();
}

static void PlayFor(size_t samples) {
  const long nanoseconds = (long)(samples * 1000000000ull / 48000u);
  struct timespec pause = {nanoseconds / 1000000000l, nanoseconds % 1000000000l};
  nanosleep(&pause, NULL);
}

__attribute__((constructor)) static void Initialise(void) { HangIf("initialise"); }

static int stream;

/* libasound */
void* snd_lib_error_set_handler(void* handler) {
  (void)handler;
  return NULL;
}

int snd_pcm_open(void** pcm, const char* name, int direction, int mode) {
  (void)name, (void)direction, (void)mode;
  HangIf("open");
  *pcm = &stream;
  return 0;
}

int snd_pcm_set_params(void* pcm, int format, int access, unsigned channels, unsigned rate,
                       int resample, unsigned latency) {
  (void)pcm, (void)format, (void)access, (void)channels, (void)rate, (void)resample;
  (void)latency;
  return 0;
}

long snd_pcm_writei(void* pcm, const void* data, unsigned long frames) {
  (void)pcm, (void)data;
  HangIf("write");
  PlayFor(frames);
  return (long)frames;
}

int snd_pcm_delay(void* pcm, long* frames) {
  (void)pcm;
  *frames = 192;
  return 0;
}

int snd_pcm_recover(void* pcm, int error, int silent) {
  (void)pcm, (void)silent;
  return error;
}

int snd_pcm_close(void* pcm) {
  (void)pcm;
  HangIf("close");
  return 0;
}
