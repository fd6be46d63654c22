/* Host threads on Windows: CreateThread, as a Windows host starts its own. */
#include "host_threads.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

typedef struct {
  HostThreadWork work;
  void* context;
  int index;
} ThreadStart;

static DWORD WINAPI StartThread(LPVOID argument) {
  const ThreadStart* start = (const ThreadStart*)argument;
  start->work(start->index, start->context);
  return 0;
}

/* Threads read their ThreadStart from this frame's array, so the function must not return before
   all of them have ended. A count of 0 starts nothing and returns 1. */
int RunHostThreads(int count, HostThreadWork work, void* context) {
  HANDLE threads[64];
  ThreadStart starts[64];
  int started = 0;
  int i;
  if (count < 0 || count > 64) return 0;
  for (i = 0; i < count; ++i) {
    starts[i].work = work;
    starts[i].context = context;
    starts[i].index = i;
    threads[i] = CreateThread(NULL, 0, StartThread, &starts[i], 0, NULL);
    if (threads[i] == NULL) break;
    ++started;
  }
  /* Only the first started handles are valid after a failed create. Each is closed once its thread
     has ended, since waiting alone does not release it. */
  for (i = 0; i < started; ++i) {
    WaitForSingleObject(threads[i], INFINITE);
    CloseHandle(threads[i]);
  }
  return started == count;
}
