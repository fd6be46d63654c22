/*
 * Runs numbered tasks on worker threads while the calling thread hands over their results in
 * number order. Workers draw the next number from a shared counter and mark it done under one
 * mutex; the calling thread waits for each number in turn, calling waiting between short sleeps
 * and finish once the mark is set. HeldReports serves the same split: a worker stores messages and
 * progress, the progress under its own mutex, and ShowOn replays the messages later in the order
 * they came.
 */
#include "side_by_side.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace varnstead_tool {
namespace {

// Interrupts go to the main thread alone, whose handler removes the outputs
// being written; the workers start with them blocked and keep them so.
class InterruptsBlockedForNewThreads {
 public:
  // A new thread inherits the signal mask of the thread that creates it, so blocking here before
  // the workers start is enough; the destructor then gives the creating thread its former mask
  // back.
  InterruptsBlockedForNewThreads() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signalNumber);
    ::pthread_sigmask(SIG_BLOCK, &interrupts, &previous_);
  }
  ~InterruptsBlockedForNewThreads() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  InterruptsBlockedForNewThreads(const InterruptsBlockedForNewThreads&) = delete;
  InterruptsBlockedForNewThreads& operator=(const InterruptsBlockedForNewThreads&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

// Takes no lock on the messages, so it must not run while the worker can still add one.
void HeldReports::ShowOn(Reporter& reporter) const {
  for (const Message& message : held_) {
    switch (message.kind) {
      case Kind::Report: reporter.Report(message.text); break;
      case Kind::Warning: reporter.Warning(message.text); break;
      case Kind::Error: reporter.Error(message.text); break;
    }
  }
}

void HeldReports::Progress(std::uint64_t done, const std::string& label) {
  const std::lock_guard<std::mutex> hold(progressGuard_);
  done_ = done;
  label_ = label;
}

std::uint64_t HeldReports::Done() const {
  const std::lock_guard<std::mutex> hold(progressGuard_);
  return done_;
}

std::string HeldReports::Label() const {
  const std::lock_guard<std::mutex> hold(progressGuard_);
  return label_;
}

void RunInOrder(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& task,
                const std::function<void(std::size_t)>& waiting,
                const std::function<void(std::size_t)>& finish) {
  std::mutex guard;
  std::condition_variable ended;
  std::vector<bool> done(count, false);
  std::size_t nextTask = 0;
  const auto work = [&] {
    for (;;) {
      std::size_t i = 0;
      {
        const std::lock_guard<std::mutex> hold(guard);
        // Reached when the numbers run out, or early when a failed finish has set the counter to
        // count.
        if (nextTask == count) return;
        i = nextTask++;
      }
      task(i);
      {
        // The lock is needed even though each task has its own element: vector<bool> packs its
        // elements into shared words, and the waiting thread reads them.
        const std::lock_guard<std::mutex> hold(guard);
        done[i] = true;
      }
      ended.notify_one();
    }
  };
  // Declared after the mutex, the condition variable and the marks, so it is destroyed first:
  // jthread joins there, and no worker outlives what it refers to.
  std::vector<std::jthread> threads;
  {
    const InterruptsBlockedForNewThreads blocked;
    // At least one thread even for jobs 0, and no more than there are tasks: 8 jobs for 3 tasks
    // start 3 threads, and no tasks start none.
    const std::size_t threadCount = std::min<std::size_t>(std::max(jobs, 1U), count);
    for (std::size_t t = 0; t < threadCount; ++t) threads.emplace_back(work);
  }
  for (std::size_t i = 0; i < count; ++i) {
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(guard);
        // The predicate is checked before sleeping, so a task that ended earlier is not missed.
        // After 40 ms without it the lock is let go and waiting runs, leaving the workers free to
        // go on.
        if (ended.wait_for(hold, std::chrono::milliseconds(40), [&] { return done[i]; })) break;
      }
      waiting(i);
    }
    try {
      finish(i);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(guard);
      // Stops the workers from drawing further numbers; the rethrow then joins them as the threads
      // are destroyed.
      nextTask = count;
      throw;
    }
  }
}

unsigned DefaultJobs() {
  // hardware_concurrency may return 0 when the number is not known; the clamp makes that 1.
  return std::clamp(std::thread::hardware_concurrency(), 1U, static_cast<unsigned>(kMostJobs));
}

unsigned GivenSideBySideJobs(const ParsedArguments& parsed) {
  const auto jobs = parsed.WholeNumberValue("jobs", 1, kMostJobs, "threads");
  return jobs ? static_cast<unsigned>(*jobs) : DefaultJobs();
}

}  // namespace varnstead_tool
