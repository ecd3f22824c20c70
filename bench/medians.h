#pragma once

// What both benchmarks share: a scratch folder and the medians, set side by side.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace bench {

// A fresh folder in the temporary directory; the caller removes it.
inline std::filesystem::path make_scratch(const char* prefix)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

// Keeps the median real time of each benchmark, to set them side by side.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median_[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "label (medians): over / under" when both ran.
    void print_ratio(const char* label, const char* over, const char* under) const
    {
        const auto a = median_.find(over);
        const auto b = median_.find(under);
        if (a != median_.end() && b != median_.end())
            std::cout << label << " (medians): " << a->second / b->second << '\n';
    }

private:
    std::map<std::string, double> median_;
};

}  // namespace bench
