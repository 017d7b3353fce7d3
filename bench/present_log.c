/* bench/run's look at the desktop reader from outside: preloaded into lumo, it notes the
 * wall-clock time of every SDL_RenderPresent (the moment a picture goes to the window) as one
 * line of nanoseconds since the epoch in the file $LUMO_PRESENT_LOG (comparable with the
 * shell's $EPOCHREALTIME), then lets SDL present as usual.
 * Build: cc -O2 -shared -fPIC -o present_log.so present_log.c -ldl */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void (*PresentFn)(void*);

void SDL_RenderPresent(void* renderer) {
  static PresentFn real; /* resolved once; a preloaded shim has nowhere else to keep it */
  static int fd = -2;
  if (!real) real = (PresentFn)dlsym(RTLD_NEXT, "SDL_RenderPresent");
  if (fd == -2) {
    const char* path = getenv("LUMO_PRESENT_LOG");
    fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644) : -1;
  }
  if (fd >= 0) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    char line[32];
    int n = snprintf(line, sizeof line, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
    if (write(fd, line, (size_t)n) < 0) {
      /* nothing to do: the measurement just misses a line */
    }
  }
  if (real) real(renderer);
}
