/* Starting and joining threads in the test hosts, one implementation per
 * platform (posix/, win32/), so that a host's own code is the same on both. */
#ifndef VARNSTEAD_TEST_HOST_THREADS_H
#define VARNSTEAD_TEST_HOST_THREADS_H

typedef void (*HostThreadWork)(int index, void* context);

/* Runs work(i, context) for i = 0 .. count - 1, each on a thread of its own,
 * all at once, and returns when every one has ended. 0 when the threads
 * could not be started (none runs then beyond those already started, which
 * are joined). At most 64 threads. */
int RunHostThreads(int count, HostThreadWork work, void* context);

#endif
