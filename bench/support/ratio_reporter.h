// A console reporter that keeps each run's CPU time per iteration (the median of the repetitions when
// a benchmark is repeated), so that a benchmark program can print how two runs compare once all have
// run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions, the median (reported after the repetitions) stands for the benchmark.
            if (run.run_type != Run::RT_Aggregate) {
                times[run.benchmark_name()] = run.GetAdjustedCPUTime();
            } else if (run.aggregate_name == "median") {
                times[run.run_name.str()] = run.GetAdjustedCPUTime();
                repeated = true;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // What the kept times are: "median" of the repetitions, or the "mean" of one run's iterations.
    const char* Statistic() const { return repeated ? "median" : "mean"; }

    // Prints "<label>: time ratio = x" (numerator / denominator) when both runs were measured.
    void PrintRatio(const std::string& numerator, const std::string& denominator, const char* label) const {
        auto a = times.find(numerator);
        auto b = times.find(denominator);
        if (a == times.end() || b == times.end() || b->second <= 0) return;
        std::printf("%s: time ratio = %.2f\n", label, a->second / b->second);
    }

    std::map<std::string, double> times;
    bool repeated = false;
};
