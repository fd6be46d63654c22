// A long recording read in ranges of records on several threads and joined
// on the calling thread in record order, so that the result is that of one
// reader, bit for bit. Each range's partial result lives from its reading to
// its joining; no thread runs more than two ranges per thread ahead of the
// joining, so however long the recording, what waits stays bounded.
#ifndef VARNSTEAD_ANALYSIS_READING_RANGES_IN_ORDER_HPP
#define VARNSTEAD_ANALYSIS_READING_RANGES_IN_ORDER_HPP

#include <cstddef>
#include <cstdint>
#include <functional>

namespace varnstead::analysis {

// Calls read(k) for every range k in 0 .. ranges - 1 on up to threads
// threads, each range as a thread comes free, and join(k) on the calling
// thread in the order of k, each once read(k) has returned. An exception
// from read(k) is rethrown by the joining of k, and one from join ends the
// reading; either way every thread has ended before it arrives. read must
// keep its result where join(k) finds it (for instance slot k of a vector).
// The length of the ranges that split `records` (more than `most`) into
// ranges of at most `most` records, as many as a whole number for each of
// `threads` threads and as even as whole records allow: the last round of
// ranges then ends on every thread at about the same time, rather than one
// thread reading a range of its own while the others wait.
std::uint64_t EvenRangeLength(std::uint64_t records, std::uint64_t most, unsigned threads);

void ReadRangesInOrder(std::size_t ranges, unsigned threads, const std::function<void(std::size_t)>& read,
                       const std::function<void(std::size_t)>& join);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_READING_RANGES_IN_ORDER_HPP
