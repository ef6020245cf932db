// What the benchmarks share: their data, their processes, and the table of ratios at the end.
#pragma once

#include <Nat/Nat.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Bench {

using Vesk::U32;
using Vesk::U64;

/// What one run found, by name. Every figure is a cost for one connection: nanoseconds or bytes.
using Figures = std::map<std::string, double>;

/// Registers `run` for every size. The table takes the median of each figure over the repetitions.
bool measure(char const* name, std::function<Figures(U32 size)> run);

/// Adds a row to the table: figure `numerator` over figure `denominator`.
bool compare(char const* row, char const* goal, char const* numerator, char const* denominator);

/// That many connections with distinct tuples, in random order; the same on every call.
std::vector<Ip::Nat::NatDynamicConnection> connections(U32 size);
/// Their tuples, in another random order.
std::vector<Keplo::ConnTuple> shuffledTuples(U32 size);

/// The nanoseconds that `work` takes for each of `count` items.
template <class Work>
double timeEach(std::size_t count, Work&& work) {
  auto const start = std::chrono::steady_clock::now();
  work();
  std::chrono::duration<double, std::nano> const time = std::chrono::steady_clock::now() - start;
  return time.count() / static_cast<double>(count);
}

/// Ends the benchmark when a run has gone wrong: its figures would mean nothing.
void require(bool holds, char const* what);

/// A forked process that runs `body`, with a pipe each way for numbers.
class Process {
 public:
  explicit Process(std::function<void(Process& parent)> const& body);
  Process(Process const&) = delete;
  /// Waits for it to end.
  ~Process();

  void send(double number) const;
  double receive() const;
  /// Whether receive() would return at once.
  bool hasSent() const;

 private:
  pid_t child_;
  int in_;
  int out_;
};

struct TupleHash {
  std::size_t operator()(Keplo::ConnTuple const& tuple) const noexcept { return tuple.hash(); }
};

}  // namespace Bench
