/* A host that converts on many threads at once, as a .NET application with
 * background tasks or a Python host with threads does: every job (each log
 * at both levels, with and without its companion) is first converted on one
 * thread, then again and again on THREADS threads side by side while one
 * more thread keeps calling SetParameters with the same numbers and the
 * recording start is asked for between conversions. Every array must equal
 * the one-thread result byte for byte.
 *
 *   many_thread_host THREADS ROUNDS SCAN_PATTERN LOG...
 *
 * Prints the count of conversions and of mismatches; exits with 1 when any
 * result differs or a thread could not be started. */
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_threads.h"
#include "varnstead/engine.h"

#define MAX_LOGS 16
#define MAX_JOBS (MAX_LOGS * 4)
#define MAX_WORKERS 63

static const double kSampleOffset = 12.25;
static const double kSampleScale = 409.6;
static const int32_t kPathLimit = 2000;
static const int32_t kPathResolution = 1000;
static const int32_t kTimeBase = 1433145600; /* 2015-06-01T08:00:00Z */

typedef struct {
  const char* log;
  const char* companion; /* "" for none */
  char mode;
  unsigned char* expected; /* the one-thread result; NULL for a null array */
  long expectedSize;
} Job;

typedef struct {
  long conversions;
  long mismatches;
  long scans;
  long scanMismatches;
} WorkerCount;

typedef struct {
  Job jobs[MAX_JOBS];
  int jobCount;
  int workers;
  int rounds;
  const char* scanPattern;
  int32_t expectedStart;
  WorkerCount counts[MAX_WORKERS];
  atomic_int workersRunning;
} Run;

/* The array's bytes in fresh memory, or NULL for a null array. */
static unsigned char* ArrayCopy(SAFEARRAY* array, long* size) {
  void* data = NULL;
  unsigned char* copy;
  *size = -1;
  if (array == NULL) return NULL;
  *size = (long)array->rgsabound[0].cElements;
  copy = (unsigned char*)malloc(*size > 0 ? (size_t)*size : 1);
  if (copy != NULL && SUCCEEDED(SafeArrayAccessData(array, &data))) {
    memcpy(copy, data, (size_t)*size);
    SafeArrayUnaccessData(array);
  }
  SafeArrayDestroy(array);
  return copy;
}

static int SameAsExpected(const Job* job, SAFEARRAY* array) {
  long size = -1;
  unsigned char* bytes = ArrayCopy(array, &size);
  const int same = size == job->expectedSize &&
                   (bytes == NULL ? job->expected == NULL
                                  : job->expected != NULL &&
                                        memcmp(bytes, job->expected, (size_t)size) == 0);
  free(bytes);
  return same;
}

static SAFEARRAY* Convert(const Job* job) {
  return ConvertData(job->log, job->companion, job->mode, kTimeBase);
}

static void SetTheSameParameters(void) {
  SetParameters(kSampleOffset, kSampleScale, kPathLimit, kPathResolution);
}

/* Workers start at different jobs, so that different logs, levels and
 * companions meet at every moment. The last thread sets the parameters. */
static void Work(int index, void* context) {
  Run* run = (Run*)context;
  int round;
  int k;
  if (index == run->workers) {
    while (atomic_load(&run->workersRunning) > 0) SetTheSameParameters();
    return;
  }
  for (round = 0; round < run->rounds; ++round) {
    for (k = 0; k < run->jobCount; ++k) {
      const Job* job = &run->jobs[(k + 5 * index + round) % run->jobCount];
      WorkerCount* count = &run->counts[index];
      ++count->conversions;
      if (!SameAsExpected(job, Convert(job))) ++count->mismatches;
      if (k % 8 == 0) {
        ++count->scans;
        if (DetermineIdentifier(run->scanPattern) != run->expectedStart) ++count->scanMismatches;
      }
    }
  }
  atomic_fetch_sub(&run->workersRunning, 1);
}

static void AddJobs(Run* run, const char* log, const char* next) {
  static const char modes[] = {'c', 'f'};
  int m;
  int withCompanion;
  for (m = 0; m < 2; ++m) {
    for (withCompanion = 0; withCompanion < 2; ++withCompanion) {
      Job* job = &run->jobs[run->jobCount++];
      job->log = log;
      job->companion = withCompanion ? next : "";
      job->mode = modes[m];
      job->expected = ArrayCopy(Convert(job), &job->expectedSize);
    }
  }
}

int main(int argc, char** argv) {
  static Run run;
  WorkerCount total = {0, 0, 0, 0};
  int logs;
  int i;
  int started;
  if (argc < 5 || argc - 4 > MAX_LOGS) {
    fprintf(stderr, "usage: many_thread_host THREADS ROUNDS SCAN_PATTERN LOG...\n");
    return 2;
  }
  run.workers = atoi(argv[1]);
  run.rounds = atoi(argv[2]);
  run.scanPattern = argv[3];
  if (run.workers < 1 || run.workers > MAX_WORKERS || run.rounds < 1) return 2;
  logs = argc - 4;

  SetTheSameParameters();
  for (i = 0; i < logs; ++i) AddJobs(&run, argv[4 + i], argv[4 + (i + 1) % logs]);
  run.expectedStart = DetermineIdentifier(run.scanPattern);
  for (i = 0; i < run.jobCount; ++i) {
    if (run.jobs[i].expectedSize < 0) {
      fprintf(stderr, "%s: no result on one thread\n", run.jobs[i].log);
      return 1;
    }
  }

  atomic_store(&run.workersRunning, run.workers);
  started = RunHostThreads(run.workers + 1, Work, &run);
  for (i = 0; i < run.workers; ++i) {
    total.conversions += run.counts[i].conversions;
    total.mismatches += run.counts[i].mismatches;
    total.scans += run.counts[i].scans;
    total.scanMismatches += run.counts[i].scanMismatches;
  }
  printf("%d threads: %ld conversions, %ld mismatches; %ld scans, %ld mismatches\n", run.workers,
         total.conversions, total.mismatches, total.scans, total.scanMismatches);
  if (!started) fprintf(stderr, "could not start %d threads\n", run.workers + 1);
  return started && total.mismatches == 0 && total.scanMismatches == 0 ? 0 : 1;
}
