/*
 * Spreads numbered ranges over worker threads while the calling thread joins their results in
 * order. Workers claim indices from a shared counter and mark each range ready; the joining loop
 * waits for range k, then advances the window that lets workers claim more. One mutex guards the
 * counters, flags and failures, and one condition variable wakes both sides.
 */
#include "analysis/reading/ranges_in_order.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace varnstead::analysis {

// Rounds the fewest possible ranges up to a multiple of threads: 1000 records, most 300 and 3
// threads need 4 ranges, rounded to 6, so the length is 167. Neither records nor most may be zero,
// as both lead to a divisor.
std::uint64_t EvenRangeLength(std::uint64_t records, std::uint64_t most, unsigned threads) {
  const std::uint64_t perThread = std::max(threads, 1u);
  const std::uint64_t fewest = records / most + (records % most != 0);
  const std::uint64_t ranges = (fewest + perThread - 1) / perThread * perThread;
  return records / ranges + (records % ranges != 0);
}

void ReadRangesInOrder(std::size_t ranges, unsigned threads, const std::function<void(std::size_t)>& read,
                       const std::function<void(std::size_t)>& join) {
  if (threads <= 1) {
    for (std::size_t k = 0; k < ranges; ++k) {
      read(k);
      join(k);
    }
    return;
  }
  std::vector<char> ready(ranges, 0);
  std::vector<std::exception_ptr> failures(ranges);
  std::mutex lock;
  std::condition_variable changed;
  std::size_t nextRange = 0, joined = 0;
  bool stopping = false;
  const std::size_t ahead = 2 * std::size_t{threads};
  const auto work = [&] {
    for (;;) {
      std::size_t k;
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return stopping || nextRange >= ranges || nextRange < joined + ahead; });
        if (stopping || nextRange >= ranges) return;
        k = nextRange++;
      }
      std::exception_ptr failure;
      try {  // nothing may leave a thread: the failure waits for the joining
        read(k);
      } catch (...) {
        failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> hold(lock);
        failures[k] = failure;
        ready[k] = 1;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> started;
  const auto stop = [&] {
    {
      std::lock_guard<std::mutex> hold(lock);
      stopping = true;
    }
    changed.notify_all();
    for (std::thread& thread : started) thread.join();
    started.clear();
  };
  try {
    // If a thread cannot be started, the catch below still joins those already running, which use
    // this call's locals.
    for (unsigned t = 0; t < threads && t < ranges; ++t) started.emplace_back(work);
    for (std::size_t k = 0; k < ranges; ++k) {
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return ready[k] != 0; });
        if (failures[k]) std::rethrow_exception(failures[k]);
        // Raised before join(k) runs, so workers can claim another range meanwhile.
        joined = k + 1;
      }
      changed.notify_all();
      join(k);
    }
  } catch (...) {
    stop();
    throw;
  }
  stop();
}

}  // namespace varnstead::analysis
