/* Host threads on POSIX: pthreads. */
#include "host_threads.h"

#include <pthread.h>

typedef struct {
  HostThreadWork work;
  void* context;
  int index;
} ThreadStart;

static void* StartThread(void* argument) {
  const ThreadStart* start = (const ThreadStart*)argument;
  start->work(start->index, start->context);
  return NULL;
}

/* The starts array lives in this frame and the threads read it, so every started thread must be
   joined before returning. A count of 0 starts nothing and returns 1. */
int RunHostThreads(int count, HostThreadWork work, void* context) {
  pthread_t threads[64];
  ThreadStart starts[64];
  int started = 0;
  int i;
  if (count < 0 || count > 64) return 0;
  for (i = 0; i < count; ++i) {
    starts[i].work = work;
    starts[i].context = context;
    starts[i].index = i;
    /* A failed create leaves no thread to join at i, so started stops short of it. */
    if (pthread_create(&threads[i], NULL, StartThread, &starts[i]) != 0) break;
    ++started;
  }
  for (i = 0; i < started; ++i) pthread_join(threads[i], NULL);
  return started == count;
}
