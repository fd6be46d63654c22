// Outputs flushed to the disk and named on threads of their own, so that
// the flush of one output, which waits for the disk, overlaps the
// conversions after it instead of holding up the thread that wrote it. The
// promise of AtomicOutput is kept: an output takes its name only once its
// bytes are on the disk, and until then it has none (or a hidden temporary
// one that an interrupt removes), so SIGKILL at any moment leaves nothing.
#ifndef VARNSTEAD_RECORDING_OUTPUT_FLUSHER_HPP
#define VARNSTEAD_RECORDING_OUTPUT_FLUSHER_HPP

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "recording/output_file.hpp"

namespace varnstead::recording {

class OutputFlusher {
 public:
  // Up to threads outputs are flushed at once, and up to mostWaiting more
  // wait their turn (at most kMostWritingThreads).
  OutputFlusher(unsigned threads, std::size_t mostWaiting);
  // Flushes and names every output handed over, then ends its threads.
  ~OutputFlusher();
  OutputFlusher(const OutputFlusher&) = delete;
  OutputFlusher& operator=(const OutputFlusher&) = delete;

  // Hands a written output over for its Commit; waits while mostWaiting
  // outputs wait already. The future is ready once the output is committed
  // and holds what Commit threw. Where no thread can be started, the output
  // is committed here and now.
  std::future<void> Commit(std::unique_ptr<AtomicOutput> output);

 private:
  struct Waiting {
    std::unique_ptr<AtomicOutput> output;
    std::promise<void> committed;
  };

  void StartThreadIfNeeded();
  void CommitWaitingOutputs();

  unsigned mostThreads_;
  std::size_t mostWaiting_;
  std::mutex guard_;
  std::condition_variable changed_;
  std::deque<Waiting> waiting_;
  unsigned idle_ = 0;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace varnstead::recording

#endif  // VARNSTEAD_RECORDING_OUTPUT_FLUSHER_HPP
