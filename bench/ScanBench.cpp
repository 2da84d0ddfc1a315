// Scan benchmark: a full scan of both tools' logs through the scanner (walk,
// read, merge, aggregate) with the page cache warm, then rescans with nothing
// changed and with one file appended.
//
//   tallyglass_scan_bench [--mb 500] [--corpus DIR]
//
// The corpus (gen_corpus.py) is generated into DIR when DIR/home is missing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/providers/LocalProviderScanner.hpp"
#include "core/providers/ProviderCommandRunner.hpp"

namespace fs = std::filesystem;
using namespace tallyglass;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::string> logsBelow(const fs::path& root)
{
    std::vector<std::string> out;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".jsonl") {
            out.push_back(it->path().string());
        }
    }
    return out;
}

std::uint64_t warm(const std::vector<std::string>& files)
{
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    for (const auto& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
            total += static_cast<std::uint64_t>(n);
        }
        ::close(fd);
    }
    return total;
}

// Sorts `values`.
double median(std::vector<double>& values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long peakRssKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Scanner {
    explicit Scanner(const fs::path& home)
        : scanner([&] {
              LocalProviderScanner::Options options;
              options.homeDirectory = home;
              options.binarySearchPaths = std::vector<fs::path>{};
              options.commandRunner = std::make_shared<ProcessCommandRunner>();
              return options;
          }())
    {
    }

    LocalProviderScanner scanner;
    Instant now = Instant{std::chrono::sys_days{std::chrono::year{2026} / 12 / 15}} + std::chrono::hours{24}
                  - std::chrono::seconds{1};
    std::int64_t requests = 0;
    double claudeMs = 0;
    double codexMs = 0;

    // Both tools at once, as the store scans its providers in a task group.
    void scan()
    {
        ProviderUsageSnapshot claude;
        std::thread claudeThread([&] {
            const auto start = Clock::now();
            claude = scanner.scanProviderNow(LLMProviderKind::claude, now);
            claudeMs = msSince(start);
        });
        const auto start = Clock::now();
        const auto codex = scanner.scanProviderNow(LLMProviderKind::codex, now);
        codexMs = msSince(start);
        claudeThread.join();
        requests = claude.last30DaysRequests + codex.last30DaysRequests;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const long baselineKiB = peakRssKiB();
    double megabytes = 500;
    fs::path corpus = TALLYGLASS_BENCH_CORPUS_DIR;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--mb") {
            megabytes = std::atof(argv[i + 1]);
        } else if (flag == "--corpus") {
            corpus = argv[i + 1];
        }
    }
    if (!fs::exists(corpus / "home")) {
        std::printf("generating a %.0f MiB corpus in %s\n", megabytes, corpus.c_str());
        const std::string command = std::string("/usr/bin/python3 '") + TALLYGLASS_CORPUS_GENERATOR + "' --out '"
                                    + corpus.string() + "' --mb " + std::to_string(megabytes)
                                    + " --end-date 2026-12-15 >/dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "corpus generation failed\n");
            return 1;
        }
    }
    const fs::path home = corpus / "home";
    auto all = logsBelow(home / ".claude" / "projects");
    const auto codexFiles = logsBelow(home / ".codex" / "sessions");
    all.insert(all.end(), codexFiles.begin(), codexFiles.end());
    const std::uint64_t bytes = warm(all);
    warm(all);
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);

    Scanner scanner(home);
    auto start = Clock::now();
    scanner.scan();
    const double full = msSince(start);

    std::vector<double> unchanged;
    std::vector<double> unchangedClaude;
    std::vector<double> unchangedCodex;
    for (int i = 0; i < 7; ++i) {
        start = Clock::now();
        scanner.scan();
        unchanged.push_back(msSince(start));
        unchangedClaude.push_back(scanner.claudeMs);
        unchangedCodex.push_back(scanner.codexMs);
    }
    if (std::getenv("TALLYGLASS_BENCH_PROFILE") != nullptr) {
        for (int i = 0; i < 200; ++i) {
            scanner.scan();
        }
    }

    // Append one assistant line to the largest Claude log, rescan, then restore it.
    const auto claudeFiles = logsBelow(home / ".claude" / "projects");
    const auto largest = *std::max_element(claudeFiles.begin(), claudeFiles.end(), [](const auto& a, const auto& b) {
        return fs::file_size(a) < fs::file_size(b);
    });
    const auto originalSize = fs::file_size(largest);
    const auto originalTime = fs::last_write_time(largest);
    {
        std::ofstream out(largest, std::ios::app | std::ios::binary);
        out << R"({"type":"assistant","timestamp":"2026-12-15T12:00:00.000Z","sessionId":"bench",)"
            << R"("message":{"id":"msg_bench_append","model":"claude-sonnet-4-5-20250929",)"
            << R"("usage":{"input_tokens":10,"output_tokens":20}}})" << '\n';
    }
    start = Clock::now();
    scanner.scan();
    const double appended = msSince(start);
    fs::resize_file(largest, originalSize);
    fs::last_write_time(largest, originalTime);

    std::printf("corpus:                          %s\n", corpus.c_str());
    std::printf("corpus files:                    %zu\n", all.size());
    std::printf("corpus size:                     %.1f MiB\n", mib);
    std::printf("requests in the last 30 days:    %lld\n", static_cast<long long>(scanner.requests));
    std::printf("full scan:                       %.1f ms\n", full);
    std::printf("full scan throughput:            %.0f MB/s\n", static_cast<double>(bytes) / 1e6 / (full / 1000.0));
    std::printf("peak RSS:                        %.1f MiB\n", static_cast<double>(peakRssKiB()) / 1024.0);
    std::printf("RSS at start:                    %.1f MiB\n", static_cast<double>(baselineKiB) / 1024.0);
    std::printf("rescan unchanged (median of %zu): %.2f ms\n", unchanged.size(), median(unchanged));
    std::printf("rescan unchanged, fastest:       %.2f ms\n", unchanged.front());
    std::printf("rescan unchanged, Claude:        %.2f ms\n", median(unchangedClaude));
    std::printf("rescan unchanged, Codex:         %.2f ms\n", median(unchangedCodex));
    std::printf("rescan with one append:          %.2f ms\n", appended);
    std::printf("rescan with one append, Claude:  %.2f ms\n", scanner.claudeMs);
    std::printf("rescan with one append, Codex:   %.2f ms\n", scanner.codexMs);
    return 0;
}
