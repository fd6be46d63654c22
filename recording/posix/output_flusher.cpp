// POSIX: the flushing threads start with interrupts blocked, so that the
// handler that removes temporary names runs where the program's own threads
// expect it, as on every other worker.
#include "recording/output_flusher.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <exception>
#include <system_error>

namespace varnstead::recording {
namespace {

// Commits and closes the output, then tells the one waiting for it.
void CommitAndTell(std::unique_ptr<AtomicOutput> output, std::promise<void>& committed) {
  std::exception_ptr failure;
  try {
    output->Commit();
  } catch (...) {
    failure = std::current_exception();
  }
  output.reset();  // closed, or its temporary removed, before anyone hears of it
  if (failure) {
    committed.set_exception(failure);
  } else {
    committed.set_value();
  }
}

}  // namespace

OutputFlusher::OutputFlusher(unsigned threads, std::size_t mostWaiting)
    : mostThreads_(std::max(threads, 1U)),
      mostWaiting_(std::clamp<std::size_t>(mostWaiting, 1, kMostWritingThreads)) {}

OutputFlusher::~OutputFlusher() {
  {
    const std::lock_guard<std::mutex> hold(guard_);
    ending_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::future<void> OutputFlusher::Commit(std::unique_ptr<AtomicOutput> output) {
  std::promise<void> committed;
  std::future<void> future = committed.get_future();
  std::unique_lock<std::mutex> hold(guard_);
  changed_.wait(hold, [&] { return waiting_.size() < mostWaiting_; });
  waiting_.push_back({std::move(output), std::move(committed)});
  StartThreadIfNeeded();
  if (threads_.empty()) {
    Waiting alone = std::move(waiting_.back());
    waiting_.pop_back();
    hold.unlock();
    CommitAndTell(std::move(alone.output), alone.committed);
    return future;
  }
  hold.unlock();
  changed_.notify_all();
  return future;
}

void OutputFlusher::StartThreadIfNeeded() {
  if (idle_ > 0 || threads_.size() >= mostThreads_) return;
  sigset_t interrupts, previous;
  sigemptyset(&interrupts);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signalNumber);
  ::pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
  try {
    threads_.emplace_back([this] { CommitWaitingOutputs(); });
  } catch (const std::system_error&) {
    // The threads there are take the output; with none, the caller does.
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void OutputFlusher::CommitWaitingOutputs() {
  std::unique_lock<std::mutex> hold(guard_);
  for (;;) {
    ++idle_;
    changed_.wait(hold, [&] { return ending_ || !waiting_.empty(); });
    --idle_;
    if (waiting_.empty()) return;
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    hold.unlock();
    changed_.notify_all();  // room for one more to wait
    CommitAndTell(std::move(next.output), next.committed);
    hold.lock();
  }
}

}  // namespace varnstead::recording
