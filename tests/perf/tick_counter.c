/* Preloaded into the Linux program: at each swap of a window's back buffer (one paint) writes a
 * line "PAINT ALLOCATIONS REQUESTS" to the file TICK_COUNTER_OUT names: the paints so far, the
 * heap allocations the main thread has made, and the X requests sent on the connection that
 * paints. The differences between two lines are what the program did from one paint to the
 * next. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/Xdbe.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static pthread_t main_thread;
static int main_known;
static unsigned long allocations;
static unsigned long paints;
static int out = -1;

__attribute__((constructor)) static void start(void) {
  main_thread = pthread_self();
  main_known = 1;
  const char* path = getenv("TICK_COUNTER_OUT");
  if (path != NULL) out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

static void count(void) {
  if (main_known && pthread_equal(pthread_self(), main_thread)) ++allocations;
}

void* malloc(size_t size) {
  count();
  return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
  count();
  return __libc_calloc(n, size);
}

void* realloc(void* block, size_t size) {
  count();
  return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
  count();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  count();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size) {
  count();
  *block = __libc_memalign(alignment, size);
  return *block != NULL ? 0 : 12 /* ENOMEM */;
}

Status XdbeSwapBuffers(Display* display, XdbeSwapInfo* info, int count_) {
  static Status (*real)(Display*, XdbeSwapInfo*, int);
  if (real == NULL)
    real = (Status(*)(Display*, XdbeSwapInfo*, int))dlsym(RTLD_NEXT, "XdbeSwapBuffers");
  if (out >= 0) {
    char line[96];
    const int length = snprintf(line, sizeof line, "%lu %lu %lu\n", ++paints, allocations,
                                (unsigned long)NextRequest(display));
    if (length > 0 && write(out, line, (size_t)length) < 0) {
      /* the test finds the line missing */
    }
  }
  return real(display, info, count_);
}
