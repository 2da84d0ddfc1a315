// Scan benchmark: full scans of each tool's logs through the scanner (walk,
// read, merge, aggregate) with the page cache warm, then rescans with nothing
// changed and after appending 1 MiB to one file; then all tools at once, as
// the store scans them. Each measurement runs in a child process, so that its
// CPU time and peak memory are its own. `--help` lists the flags. With
// --ahead-days the logs are dated after the scan, as a clock corrected
// backwards or logs from a machine ahead leave them.
// The corpora are generated into their folders when DIR/home is missing: Claude
// Code and Codex logs by gen_corpus.py, Gemini chats and telemetry by
// gen_gemini_logs.py.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/providers/LocalProviderScanner.hpp"
#include "core/providers/ProviderCommandRunner.hpp"
#include "core/providers/ScanCache.hpp"
#include "core/services/HeapMemory.hpp"

namespace fs = std::filesystem;
using namespace tallyglass;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kAppendBytes = std::size_t{1} << 20;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// User and system time of all the process's threads together, so a scan on several threads can
// show more CPU time than wall time.
double cpuMs(int who = RUSAGE_SELF)
{
    rusage usage{};
    ::getrusage(who, &usage);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A missing root gives an empty list, and an error during the walk ends it with the files found so
// far. The extensions are compared with their dot, as in ".jsonl".
std::vector<std::string> filesBelow(const fs::path& root, const std::vector<std::string>& extensions)
{
    std::vector<std::string> out;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const auto extension = it->path().extension().string();
        if (it->is_regular_file() && std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) {
            out.push_back(it->path().string());
        }
    }
    return out;
}

// Serves both to bring files into the page cache and to time plain reading. A file that cannot be
// opened is passed over and adds nothing to the total.
std::uint64_t readAll(const std::vector<std::string>& files)
{
    std::vector<char> buffer(std::size_t{256} << 10);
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

// Sorts its own copy, so the caller's order stays. The list must not be empty; of seven values it
// returns the fourth.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Source {
    std::string name;
    LLMProviderKind kind;
    std::vector<std::string> files;
    std::string appendTo;                            // the file that grows (empty: the largest)
    std::function<std::string(int)> appendedRecord;  // the i-th record appended
};

LocalProviderScanner makeScanner(const fs::path& home)
{
    LocalProviderScanner::Options options;
    // The corpus's home stands in for that of the user who runs the benchmark.
    options.homeDirectory = home;
    options.binarySearchPaths = std::vector<fs::path>{};
    options.commandRunner = std::make_shared<ProcessCommandRunner>();
    return LocalProviderScanner(options);
}

// The last second of 15 December 2026, UTC. The records appended below and the --end-date given to
// the generators name the same day, so the dates have to be changed together.
const Instant kNow = Instant{std::chrono::sys_days{std::chrono::year{2026} / 12 / 15}} + std::chrono::hours{24}
                     - std::chrono::seconds{1};

// Scans the sources at once, one thread each, and returns their requests. The
// rescans pass a `now` a little later each time, as the application does, still
// on the corpus's last UTC day. The generators date the files up to `kNow`.
std::int64_t scanAll(const std::vector<LocalProviderScanner>& scanners, const std::vector<const Source*>& sources,
                     Instant now = kNow)
{
    // One slot for each source. Every thread writes only its own, so no lock is needed, and the
    // slots are added up only after the joins.
    std::vector<std::int64_t> requests(sources.size());
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread scans the first source itself; a single source starts
    // no thread here. `scanners` must hold one scanner for each source, in the same order, and
    // `sources` must not be empty.
    for (std::size_t i = 1; i < sources.size(); ++i) {
        threads.emplace_back([&, i] { requests[i] = scanners[i].scanProviderNow(sources[i]->kind, now).last30DaysRequests; });
    }
    requests[0] = scanners[0].scanProviderNow(sources[0]->kind, now).last30DaysRequests;
    for (auto& thread : threads) {
        thread.join();
    }
    std::int64_t total = 0;
    for (const auto value : requests) {
        total += value;
    }
    return total;
}

// Runs `body` in a child process and prints what it printed, then its peak RSS.
void inChild(const std::function<void()>& body)
{
    // Text still in the buffer would be copied by the fork and printed twice, once by each
    // process.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        // _Exit() does not flush, so without this the child's results would be lost whenever
        // stdout is a pipe or a file.
        std::fflush(stdout);
        // The child must not return into main(): it would go on with the remaining sources and, at
        // the end, put back file times that the parent still needs changed.
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    // wait4() fills in the usage of this one child, where getrusage() would give the maximum over
    // all children so far. Linux counts ru_maxrss in KiB.
    std::printf("  peak RSS:                      %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
}

// Files' modification times, put back when this goes.
struct FormerTimes {
    // Stays empty unless dateAhead() fills it, and then the destructor has nothing to do.
    std::vector<std::pair<std::string, fs::file_time_type>> times;
    FormerTimes() = default;
    // A copy would put the times back when it goes, possibly while files are still meant to be
    // dated ahead.
    FormerTimes(const FormerTimes&) = delete;
    FormerTimes& operator=(const FormerTimes&) = delete;
    ~FormerTimes()
    {
        for (const auto& [file, time] : times) {
            // The overload with an error code does not throw, which a destructor must not do; a
            // file that fails is skipped and the others are still put back.
            std::error_code error;
            fs::last_write_time(file, time, error);
        }
    }
};

// Dates every file of the sources `days` days after `kNow`.
void dateAhead(const std::vector<Source>& sources, int days, FormerTimes& former)
{
    // File times run on a clock of their own, so the moment is converted from the system clock and
    // then cast to the precision that last_write_time() takes.
    const auto ahead = std::chrono::time_point_cast<fs::file_time_type::duration>(
        fs::file_time_type::clock::from_sys(kNow + std::chrono::days{days}));
    for (const auto& source : sources) {
        for (const auto& file : source.files) {
            // Noted before the file is changed, and in the caller's object, so that the dates last
            // for as long as main() holds it.
            former.times.emplace_back(file, fs::last_write_time(file));
            fs::last_write_time(file, ahead);
        }
    }
}

// Needs at least one file, since the result of max_element() is dereferenced at once. Of several
// equally large files it takes the first.
std::string largest(const std::vector<std::string>& files)
{
    return *std::max_element(files.begin(), files.end(),
                             [](const auto& a, const auto& b) { return fs::file_size(a) < fs::file_size(b); });
}

void measure(const std::vector<const Source*>& sources, const fs::path& claudeCodexHome, const fs::path& geminiHome,
             bool withAppend)
{
    std::vector<std::string> files;
    for (const auto* source : sources) {
        files.insert(files.end(), source->files.begin(), source->files.end());
    }
    // This pass counts the bytes and brings the files into the page cache; the next one reads them
    // again, so that the timed scan finds them in memory.
    const std::uint64_t bytes = readAll(files);
    readAll(files);
    std::vector<LocalProviderScanner> scanners;
    for (const auto* source : sources) {
        // Built once and used for every scan below. The first scan with them has to be the timed
        // full one, because the later ones are meant as rescans by the same scanners.
        scanners.push_back(makeScanner(source->kind == LLMProviderKind::gemini ? geminiHome : claudeCodexHome));
    }
    const double mb = static_cast<double>(bytes) / 1e6;

    const double cpuBefore = cpuMs();
    auto start = Clock::now();
    const auto requests = scanAll(scanners, sources);
    const double wall = msSince(start);
    const double cpu = cpuMs() - cpuBefore;

    std::vector<double> unchanged;
    for (int i = 0; i < 7; ++i) {
        start = Clock::now();
        // From 100 to 700 ms after kNow, which is 23:59:59, so each `now` differs and the seventh
        // is still on the same UTC day.
        scanAll(scanners, sources, kNow + std::chrono::milliseconds{100 * (i + 1)});
        unchanged.push_back(msSince(start));
    }
    std::printf("  files, size:                  %zu, %.1f MB\n", files.size(), mb);
    std::printf("  requests in the last 30 days: %lld\n", static_cast<long long>(requests));
    std::printf("  full scan wall, CPU:           %.1f ms, %.1f ms\n", wall, cpu);
    // Times are in milliseconds and sizes in units of 1,000,000 bytes: 500 MB in 250 ms are 2000
    // MB/s. The second figure divides by CPU time instead and so does not rise just because more
    // threads took part.
    std::printf("  full scan throughput:          %.0f MB/s wall, %.0f MB/s per CPU second\n", mb / (wall / 1000.0),
                mb / (cpu / 1000.0));
    std::printf("  rescan unchanged (median of 7): %.2f ms\n", median(unchanged));
    if (!withAppend) {
        return;
    }
    // Only the first source grows. main() asks for the append only when it passes a single source.
    const Source& source = *sources.front();
    const std::string appendTo = source.appendTo.empty() ? largest(source.files) : source.appendTo;
    // Size and time are kept so that the file can be put back after the rescan; the corpus is used
    // again by the measurements that follow and by later runs.
    const auto originalSize = fs::file_size(appendTo);
    const auto originalTime = fs::last_write_time(appendTo);
    std::string appended;
    int records = 0;
    // Whole records only, so the text ends up to one record beyond 1 MiB. Each gets its own
    // number, counted from 0.
    while (appended.size() < kAppendBytes) {
        appended += source.appendedRecord(records++);
    }
    {
        // The block closes the stream, and so writes out its buffer, before the rescan starts.
        std::ofstream out(appendTo, std::ios::app | std::ios::binary);
        out << appended;
    }
    const double appendCpuBefore = cpuMs();
    start = Clock::now();
    const auto after = scanAll(scanners, sources);
    const double appendWall = msSince(start);
    const double appendCpu = cpuMs() - appendCpuBefore;
    fs::resize_file(appendTo, originalSize);
    // Must follow the truncation, which itself sets a new modification time.
    fs::last_write_time(appendTo, originalTime);
    // The corpus is the same apart from the append, so the difference between the two totals is
    // what the appended records added.
    std::printf("  rescan after a 1 MiB append:   %.2f ms wall, %.2f ms CPU (%d records, %lld new requests)\n",
                appendWall, appendCpu, records, static_cast<long long>(after - requests));
}

// One line of JSON. The number goes into both the uuid and the message id, so no two appended
// records share either; the 400 letters give the record the bulk of a reply.
std::string claudeRecord(int i)
{
    return R"({"type":"assistant","timestamp":"2026-12-15T12:00:00.000Z","sessionId":"bench","uuid":"u-)"
           + std::to_string(i) + R"(","message":{"id":"msg_bench_)" + std::to_string(i)
           + R"(","model":"claude-sonnet-4-5-20250929","role":"assistant","content":[{"type":"text","text":")"
           + std::string(400, 'x') + R"("}],"usage":{"input_tokens":10,"output_tokens":20}}})" + "\n";
}

// Two lines: a message for bulk and the token count that follows it a second later. The running
// total rises by one with each record (i = 3 gives 900000003), so no two of the appended counts
// carry the same total.
std::string codexRecord(int i)
{
    return R"({"timestamp":"2026-12-15T12:00:00.000Z","type":"response_item","payload":{"type":"message","content":")"
           + std::string(300, 'y') + "\"}}\n"
           + R"({"timestamp":"2026-12-15T12:00:01.000Z","type":"event_msg","payload":{"type":"token_count","info":{)"
           + R"("total_token_usage":{"total_tokens":)" + std::to_string(900000000 + i)
           + R"(},"last_token_usage":{"input_tokens":100,"cached_input_tokens":50,"output_tokens":20,"reasoning_output_tokens":5}}}})"
           + "\n";
}

// One object spread over several lines, as opposed to the one-line records above. The output
// tokens run from 1 to 100 and start again: i = 99 gives 100 and i = 100 gives 1.
std::string geminiRecord(int i)
{
    return "{\n  \"timestamp\": \"2026-12-15T12:00:00.000Z\",\n  \"attributes\": {\n"
           "    \"event.name\": \"gemini_cli.api_response\",\n    \"model\": \"gemini-2.5-pro\",\n"
           "    \"input_token_count\": 100,\n    \"output_token_count\": "
           + std::to_string(i % 100 + 1) + ",\n    \"response_text\": \"" + std::string(400, 'z')
           + "\"\n  }\n}\n";
}

void printUsage(std::FILE* to)
{
    // The two %s are the default folders set when the benchmark is built, in the order corpus,
    // Gemini.
    std::fprintf(to,
                 "usage: tallyglass_scan_bench [--mb MB] [--corpus DIR] [--gemini DIR] [--chat-mb MB]\n"
                 "                             [--telemetry-mb MB] [--sources LIST] [--full-scan-only 1]\n"
                 "                             [--read-only 1] [--ahead-days N] [--help]\n"
                 "\n"
                 "  --mb MB             Claude Code and Codex logs to generate, in MB (500)\n"
                 "  --corpus DIR        where they are, generated when DIR/home is missing\n"
                 "                      (%s)\n"
                 "  --gemini DIR        where the Gemini logs are, generated likewise\n"
                 "                      (%s)\n"
                 "  --chat-mb MB        Gemini chats to generate, in MB (300)\n"
                 "  --telemetry-mb MB   Gemini telemetry to generate, in MB (100)\n"
                 "  --sources LIST      the tools to scan, separated by commas (claude,codex,gemini)\n"
                 "  --full-scan-only 1  one full scan of the sources at once and nothing else, for\n"
                 "                      timing the whole process from outside\n"
                 "  --read-only 1       read the same files once on one thread: the floor to time\n"
                 "                      a full scan against\n"
                 "  --ahead-days N      date every log N days after the scan while measuring, as\n"
                 "                      a clock set back or logs from a machine ahead leave them\n"
                 "                      (0); their times are put back afterwards\n"
                 "  --help              this text\n",
                 TALLYGLASS_BENCH_CORPUS_DIR, TALLYGLASS_BENCH_GEMINI_DIR);
}

bool generate(const std::string& command)
{
    std::printf("generating: %s\n", command.c_str());
    // Puts the line out before the generator starts, which may run for a while and writes to the
    // same terminal.
    std::fflush(stdout);
    return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The heap as the program keeps it.
    setUpHeap();
    double megabytes = 500;
    double chatMegabytes = 300;
    double telemetryMegabytes = 100;
    fs::path corpus = TALLYGLASS_BENCH_CORPUS_DIR;
    fs::path geminiCorpus = TALLYGLASS_BENCH_GEMINI_DIR;
    std::string wanted = "claude,codex,gemini";
    bool fullScanOnly = false;
    bool readOnly = false;
    int aheadDays = 0;
    const std::map<std::string, std::function<void(const std::string&)>> flags = {
        {"--mb", [&](const std::string& value) { megabytes = std::atof(value.c_str()); }},
        {"--corpus", [&](const std::string& value) { corpus = value; }},
        {"--gemini", [&](const std::string& value) { geminiCorpus = value; }},
        {"--chat-mb", [&](const std::string& value) { chatMegabytes = std::atof(value.c_str()); }},
        {"--telemetry-mb", [&](const std::string& value) { telemetryMegabytes = std::atof(value.c_str()); }},
        {"--sources", [&](const std::string& value) { wanted = value; }},
        {"--full-scan-only", [&](const std::string& value) { fullScanOnly = value == "1"; }},
        {"--read-only", [&](const std::string& value) { readOnly = value == "1"; }},
        {"--ahead-days", [&](const std::string& value) { aheadDays = std::atoi(value.c_str()); }},
    };
    // Steps by two, over a flag and its value; --help has no value and is answered before one is
    // looked for.
    for (int i = 1; i < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--help") {
            printUsage(stdout);
            return 0;
        }
        const auto known = flags.find(flag);
        if (known == flags.end() || i + 1 == argc) {
            // Run on past a mistyped flag, it would measure something other
            // than was asked, or generate a corpus of the default size.
            std::fprintf(stderr, known == flags.end() ? "unknown flag: %s\n\n" : "%s needs a value\n\n", flag.c_str());
            printUsage(stderr);
            return 2;
        }
        known->second(argv[i + 1]);
    }
    // Commas around both the list and the name make only whole names match: ",claude,codex,"
    // contains ",codex," but not ",code,". A space after a comma would keep a name from being
    // found.
    auto wants = [&](const std::string& name) { return ("," + wanted + ",").find("," + name + ",") != std::string::npos; };
    // Both tools share one corpus, so asking for either generates the logs of both.
    const bool claudeCodex = wants("claude") || wants("codex");
    // Only the presence of DIR/home is checked. With a corpus already there --mb has no effect;
    // another size needs another folder or the old one removed.
    if (claudeCodex && !fs::exists(corpus / "home")
        && !generate(std::string("/usr/bin/python3 '") + TALLYGLASS_CORPUS_GENERATOR + "' --out '" + corpus.string()
                     + "' --mb " + std::to_string(megabytes) + " --end-date 2026-12-15 >/dev/null")) {
        std::fprintf(stderr, "corpus generation failed\n");
        return 1;
    }
    if (wants("gemini") && !fs::exists(geminiCorpus / "home")
        && !generate(std::string("/usr/bin/python3 '") + TALLYGLASS_GEMINI_GENERATOR + "' --out '"
                     + geminiCorpus.string() + "' --chat-mb " + std::to_string(chatMegabytes) + " --telemetry-mb "
                     + std::to_string(telemetryMegabytes) + " --end-date 2026-12-15 >/dev/null")) {
        std::fprintf(stderr, "Gemini log generation failed\n");
        return 1;
    }
    const fs::path home = corpus / "home";
    const fs::path geminiHome = geminiCorpus / "home";

    std::vector<Source> sources;
    if (wants("claude")) {
        auto files = filesBelow(home / ".claude" / "projects", {".jsonl"});
        // The empty fourth field lets measure() pick the largest log as the file that grows.
        sources.push_back(Source{"Claude Code", LLMProviderKind::claude, std::move(files), {}, claudeRecord});
    }
    if (wants("codex")) {
        auto files = filesBelow(home / ".codex" / "sessions", {".jsonl"});
        sources.push_back(Source{"Codex", LLMProviderKind::codex, std::move(files), {}, codexRecord});
    }
    if (wants("gemini")) {
        std::vector<std::string> files;
        for (auto& path : filesBelow(geminiHome / ".gemini" / "tmp", {".json", ".jsonl"})) {
            // The folder may hold other JSON files; only those below a "chats" folder are counted
            // and read as chats.
            if (path.find("/chats/") != std::string::npos) {
                files.push_back(std::move(path));
            }
        }
        const auto telemetry = (geminiHome / ".gemini" / "telemetry.json").string();
        files.push_back(telemetry);
        // The telemetry file is named as the one that grows because geminiRecord() writes
        // telemetry entries. The largest file could be a chat, whose format is another.
        sources.push_back(Source{"Gemini", LLMProviderKind::gemini, std::move(files), telemetry, geminiRecord});
    }
    if (sources.empty()) {
        std::fprintf(stderr, "no source selected\n");
        return 1;
    }

    // Returns before any file is dated ahead and without building a scanner, so the process does
    // little besides listing and reading the files.
    if (readOnly) {
        std::vector<std::string> everything;
        for (const auto& source : sources) {
            everything.insert(everything.end(), source.files.begin(), source.files.end());
        }
        std::printf("bytes read: %llu\n", static_cast<unsigned long long>(readAll(everything)));
        return 0;
    }
    // Declared ahead of the returns below, so that the times are put back whichever of them main()
    // takes.
    FormerTimes formerTimes;
    if (aheadDays != 0) {
        dateAhead(sources, aheadDays, formerTimes);
    }
    // Scans in this process, with no warming reads and no child, so that a timer outside sees one
    // scan and the start of the program. What the page cache holds is up to whoever runs it.
    if (fullScanOnly) {
        std::vector<LocalProviderScanner> scanners;
        std::vector<const Source*> all;
        for (const auto& source : sources) {
            scanners.push_back(makeScanner(source.kind == LLMProviderKind::gemini ? geminiHome : home));
            // Points into `sources`, which must not grow from here on, since that could move its
            // elements.
            all.push_back(&source);
        }
        std::printf("requests in the last 30 days: %lld\n", static_cast<long long>(scanAll(scanners, all)));
        return 0;
    }
    std::printf("processors this process may use: %u\n", detail::usableProcessors());
    if (aheadDays != 0) {
        std::printf("log files dated %d days after the scan\n", aheadDays);
    }
    std::vector<std::string> everything;
    for (const auto& source : sources) {
        everything.insert(everything.end(), source.files.begin(), source.files.end());
    }
    // This pass is not timed; it fills the page cache so that the timed one below measures reading
    // from memory and not the disk.
    readAll(everything);
    {
        const double cpuBefore = cpuMs();
        const auto start = Clock::now();
        const auto bytes = readAll(everything);
        std::printf("read floor, one thread:          %.1f ms wall, %.1f ms CPU for %.1f MB\n", msSince(start),
                    cpuMs() - cpuBefore, static_cast<double>(bytes) / 1e6);
    }
    for (const auto& source : sources) {
        std::printf("%s:\n", source.name.c_str());
        // inChild() waits for its child, so the sources are measured one after another and do not
        // compete for processors. Each child starts with new scanners.
        inChild([&] { measure({&source}, home, geminiHome, true); });
    }
    // With one source this would only repeat the measurement above.
    if (sources.size() > 1) {
        std::printf("all at once:\n");
        std::vector<const Source*> all;
        for (const auto& source : sources) {
            all.push_back(&source);
        }
        // Without the append, which would grow only the first of the sources.
        inChild([&] { measure(all, home, geminiHome, false); });
    }
    return 0;
}
