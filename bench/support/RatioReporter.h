#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

// Prints as the console reporter does and keeps each benchmark's real time per iteration, so
// a benchmark program can print ratios between benchmarks measured in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
        realTimes_[run.benchmark_name()] = run.GetAdjustedRealTime();
        counters_[run.benchmark_name()] = run.counters;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Real time per iteration of `name`, in the benchmark's unit; 0 when it did not run.
  double realTime(const std::string& name) const {
    const auto found = realTimes_.find(name);
    return found == realTimes_.end() ? 0 : found->second;
  }
  double counter(const std::string& name, const std::string& counter) const {
    const auto found = counters_.find(name);
    if (found == counters_.end()) return 0;
    const auto value = found->second.find(counter);
    return value == found->second.end() ? 0 : static_cast<double>(value->second);
  }

 private:
  std::map<std::string, double> realTimes_;
  std::map<std::string, benchmark::UserCounters> counters_;
};
