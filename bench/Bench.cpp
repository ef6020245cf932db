// natbench [number of connections...] [Google Benchmark's options]
#include "Bench.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include <benchmark/benchmark.h>

namespace Bench {
namespace {

constexpr int rounds = 5;

struct Measurement {
  char const* name;
  std::function<Figures(U32)> run;
};

struct Comparison {
  char const* row;
  char const* goal;
  char const* numerator;
  char const* denominator;
};

// A static inside a function, because measure() runs while other source files' globals are being
// initialised, in no fixed order between files; the first call makes the vector.
std::vector<Measurement>& measurements() {
  static std::vector<Measurement> all;
  return all;
}

std::vector<Comparison>& comparisons() {
  static std::vector<Comparison> all;
  return all;
}

// Keyed by "measurement/figure" and size. Filled by runOnce() and read by median(), both in the
// parent process.
std::map<std::pair<std::string, U32>, std::vector<double>> samples;

/// Each run has a process of its own, so that none inherits another's heap.
Figures runApart(Measurement const& measurement, U32 size) {
  // The child sends each figure as the letters of its name, a zero and the value, and closes with
  // a lone zero. For "bytes" that is five letters, 0, then the number. The parent takes an empty
  // name as the end, so no figure may have one.
  Process const child([&](Process& parent) {
    for (auto const& [name, figure] : measurement.run(size)) {
      for (char const letter : name) parent.send(letter);
      parent.send(0);
      parent.send(figure);
    }
    parent.send(0);
  });
  for (Figures figures;;) {
    std::string name;
    while (char const letter = static_cast<char>(child.receive())) name += letter;
    if (name.empty()) return figures;
    figures[name] = child.receive();
  }
}

void runOnce(benchmark::State& state, Measurement const& measurement, U32 size) {
  for ([[maybe_unused]] auto const once : state) {
    for (auto const& [name, figure] : runApart(measurement, size)) {
      state.counters[name] = figure;
      samples[{measurement.name + ("/" + name), size}].push_back(figure);
    }
  }
}

/// Zero when the figure has not been measured.
double median(char const* figure, U32 size) {
  auto& values = samples[{figure, size}];
  std::sort(values.begin(), values.end());
  // With five rounds this is the value at index 2 of the sorted five, so one slow or fast run does
  // not move it far.
  return values.empty() ? 0 : values[values.size() / 2];
}

void printRatios(std::vector<U32> const& sizes) {
  std::printf("\n%-66s %-8s", "Ratio", "Goal");
  for (U32 const size : sizes) std::printf(" %10u", size);
  for (Comparison const& comparison : comparisons()) {
    // A benchmark filter can leave a measurement out. Its median is then zero, and the row is
    // dropped rather than dividing by zero.
    if (median(comparison.numerator, sizes[0]) * median(comparison.denominator, sizes[0]) == 0)
      continue;
    std::printf("\n%-66s %-8s", comparison.row, comparison.goal);
    for (U32 const size : sizes) {
      std::printf(" %10.2f",
                  median(comparison.numerator, size) / median(comparison.denominator, size));
    }
  }
  std::puts("");
}

}  // namespace

bool measure(char const* name, std::function<Figures(U32)> run) {
  measurements().push_back({name, std::move(run)});
  // Always true, so that a chain of calls joined by && in a global's initialiser runs to its end.
  return true;
}

bool compare(char const* row, char const* goal, char const* numerator, char const* denominator) {
  comparisons().push_back({row, goal, numerator, denominator});
  return true;
}

std::vector<Ip::Nat::NatDynamicConnection> connections(U32 size) {
  using Keplo::IpAddr;
  std::mt19937 random(1);
  std::vector<Ip::Nat::NatDynamicConnection> all;
  all.reserve(size);
  for (U32 number = 0; number < size; ++number) {
    // Sixteen connections for each inside host, to servers all over the place.
    auto const port = static_cast<Vesk::U16>(1024 + random() % 4000 * 16 + number % 16);
    // Number 35 gets host offset 2 and a port whose remainder by 16 is 3. As 1024 and the random
    // part are multiples of 16, connections of one host never share a port, which keeps the tuples
    // distinct. The highest port is 1024 + 3999 * 16 + 15 = 65023, within 16 bits.
    Keplo::ConnTuple const tuple(IpAddr(0x0A000000 + number / 16), IpAddr(random()), port, 443, 6);
    all.emplace_back(tuple, Keplo::IpAndPort(IpAddr(0xCB007100 + number % 256), port),
                     Ip::Nat::NatTarget::source, number % 4096, number, number);
  }
  std::shuffle(all.begin(), all.end(), random);
  return all;
}

std::vector<Keplo::ConnTuple> shuffledTuples(U32 size) {
  std::vector<Keplo::ConnTuple> tuples;
  for (auto const& connection : connections(size)) tuples.push_back(connection.connTuple());
  std::shuffle(tuples.begin(), tuples.end(), std::mt19937(2));
  return tuples;
}

void require(bool holds, char const* what) {
  if (holds) return;
  std::fprintf(stderr, "natbench: not true that %s\n", what);
  _exit(1);
}

// The child never returns from this constructor: it runs `body` and exits inside it, so the code
// after the construction belongs to the parent alone.
Process::Process(std::function<void(Process&)> const& body) {
  int down[2], up[2];
  require(pipe(down) == 0 && pipe(up) == 0, "pipes can be made");
  std::fflush(nullptr);
  child_ = fork();
  require(child_ >= 0, "a process can be made");
  bool const isChild = child_ == 0;
  in_ = isChild ? down[0] : up[0];
  out_ = isChild ? up[1] : down[1];
  // Each side drops the ends it does not use. Were the parent to keep the child's writing end, a
  // dead child would leave receive() waiting instead of failing.
  close(isChild ? down[1] : up[1]);
  close(isChild ? up[0] : down[0]);
  if (!isChild) return;
  body(*this);
  _exit(0);
}

Process::~Process() {
  close(in_);
  close(out_);
  // Starts as a failure, so a waitpid() that fails is caught too. Death by a signal also gives a
  // status other than zero.
  int status = -1;
  waitpid(child_, &status, 0);
  require(status == 0, "every process ends well");
}

void Process::send(double number) const {
  require(write(out_, &number, sizeof number) == sizeof number, "the other process listens");
}

bool Process::hasSent() const {
  pollfd input{.fd = in_, .events = POLLIN, .revents = 0};
  // A closed pipe counts as well, since poll() reports a hang-up unasked; receive() then does not
  // wait either, but fails its check.
  return poll(&input, 1, 0) > 0;
}

double Process::receive() const {
  double number = 0;
  require(read(in_, &number, sizeof number) == sizeof number, "the other process answers");
  return number;
}

}  // namespace Bench

int main(int argc, char** argv) {
  using namespace Bench;
  benchmark::Initialize(&argc, argv);
  std::vector<U32> sizes;
  for (char const* argument : std::span(argv + 1, argc - 1)) {
    sizes.push_back(static_cast<U32>(std::strtoul(argument, nullptr, 10)));
    // Initialize() has already taken its own options out of `argv`. What is not a number, such as
    // a misspelt option, parses as zero and stops here.
    require(sizes.back() != 0, "every argument is an option or a number of connections");
  }
  if (sizes.empty()) sizes = {10'000, 1'000'000};
  // Round by round, so that a slow spell of the machine falls on both sides of a pair.
  for (int round = 1; round <= rounds; ++round) {
    for (U32 const size : sizes) {
      for (Measurement const& measurement : measurements()) {
        auto const name = Vesk::format("%s/%u/round:%d", measurement.name, size, round);
        benchmark::RegisterBenchmark(name.charPtr(), runOnce, measurement, size)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  printRatios(sizes);
}
