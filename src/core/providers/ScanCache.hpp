#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sched.h>

#include "core/model/Dates.hpp"
#include "core/model/Errors.hpp"
#include "core/providers/LineFilter.hpp"
#include "core/providers/LogLineReader.hpp"

namespace tallyglass {

// The file a reader is working on.
struct LogFileContext {
    std::string_view path;
    std::string_view name;  // last path component, extension included
    // Dates the records that carry no readable time of their own: the file's
    // modification time, or the scan time when that is later.
    Instant modifiedAt;
};

// What one scan derived from one file, kept until the file changes. `complete`
// covers the file up to its last line feed; a last line without one is folded
// into a copy, `withTail`, so that an append can resume from `resumeOffset`
// with `complete` as it was.
template <class State>
struct CachedLog {
    FileStamp stamp{};
    bool readable = false;
    std::uint64_t resumeOffset = 0;
    std::uint64_t resumeFingerprint = 0;
    State complete{};
    std::optional<State> withTail;

    [[nodiscard]] const State* result() const
    {
        if (!readable) {
            return nullptr;
        }
        return withTail ? &*withTail : &complete;
    }
};

// Per-file results of one reader, keyed by path. Shared by every copy of the
// scanner and so by concurrent scans: records are immutable once stored and
// handed out as shared pointers.
template <class State>
class LogScanCache {
public:
    using Record = CachedLog<State>;

    [[nodiscard]] std::shared_ptr<const Record> find(const std::string& path) const
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_records.find(path);
        return it == m_records.end() ? nullptr : it->second;
    }

    // Stores the new records and forgets every file that is not in `paths`.
    void update(const std::vector<std::string>& paths, const std::vector<std::shared_ptr<const Record>>& records)
    {
        const std::lock_guard lock(m_mutex);
        std::unordered_map<std::string, std::shared_ptr<const Record>> next;
        next.reserve(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (records[i]) {
                next.insert_or_assign(paths[i], records[i]);
            }
        }
        m_records.swap(next);
    }

    [[nodiscard]] std::size_t size() const
    {
        const std::lock_guard lock(m_mutex);
        return m_records.size();
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<const Record>> m_records;
};

// What one refresh did, for tests and the benchmark.
struct LogScanStats {
    std::size_t filesRead = 0;     // opened and read from the start
    std::size_t filesResumed = 0;  // read from where the last scan stopped
    std::uint64_t bytesRead = 0;
};

struct LogScanOptions {
    // 0: a third of the usable processors, at least 1 and at most 4, since
    // the three tools' logs are scanned at the same time: more threads than
    // processors cost time to switch and gain none.
    unsigned threads = 0;
    LogScanStats* stats = nullptr;
    // One per path when the caller's folder walk already looked at the files
    // (absent: not a readable regular file); else each file is stat'ed here.
    const std::vector<std::optional<FileStamp>>* stamps = nullptr;
    // The time of the scan. A file read while its modification time is after
    // it (a wrong clock, a copied file, a hand-set time) dates its undated
    // records at the scan time instead; like any file, it is read again only
    // when its stamp changes, so those records keep that date.
    Instant scanTime = Instant::max();
    // Asked when the program ends: no file is started after it, the scan ends
    // with CancellationError and the cache keeps what it held.
    std::stop_token stop{};
};

namespace detail {

// The processors this thread may run on, which a CPU affinity (taskset, a
// container's CPU set) makes fewer than the machine's.
inline unsigned usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    return std::max(std::thread::hardware_concurrency(), 1U);
}

inline unsigned scanThreads(const LogScanOptions& options, std::size_t jobs)
{
    unsigned threads = options.threads;
    if (threads == 0) {
        threads = std::clamp(usableProcessors() / 3, 1U, 4U);
    }
    return static_cast<unsigned>(std::min<std::size_t>(threads, jobs));
}

template <class Worker>
const LineFilter* lineFilterOf(const Worker& worker)
{
    if constexpr (requires { worker.lineFilter(); }) {
        return worker.lineFilter();
    } else {
        return nullptr;
    }
}

}  // namespace detail

// Brings the cache up to date for `paths` (distinct, in the reader's order) and
// returns one record per path (null for a file that cannot be read). Files
// whose stamp is unchanged are not opened; a file that only grew is read from
// where the last scan stopped; the rest are read whole, in parallel.
//
// `makeWorker()` gives one worker per thread, with
//   void start(State&, const LogFileContext&)           fresh per-file state
//   void line(State&, std::string_view, const LogFileContext&)
//   bool wholeDocument(const LogFileContext&) const      read as one document
//   void document(State&, std::string_view, const LogFileContext&)
// and may have
//   const LineFilter* lineFilter() const                 line() then sees only
//                                                        the lines holding a marker
// and State has `bool resumable() const`: false when something in it depends
// on more than the bytes read (a record dated by the file's time).
template <class State, class MakeWorker>
std::vector<std::shared_ptr<const CachedLog<State>>> refreshLogs(LogScanCache<State>& cache,
                                                                 const std::vector<std::string>& paths,
                                                                 MakeWorker makeWorker, LogScanOptions options = {})
{
    using Record = CachedLog<State>;
    std::vector<std::shared_ptr<const Record>> records(paths.size());
    struct Job {
        std::size_t index;
        FileStamp stamp;
        std::shared_ptr<const Record> prior;  // set when resuming
    };
    std::vector<Job> jobs;
    std::size_t unchanged = 0;
    const bool stamped = options.stamps != nullptr && options.stamps->size() == paths.size();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto stamp = stamped ? (*options.stamps)[i] : statFile(paths[i]);
        if (!stamp) {
            continue;
        }
        auto prior = cache.find(paths[i]);
        if (prior && prior->stamp == *stamp) {
            records[i] = std::move(prior);
            ++unchanged;
            continue;
        }
        const bool grew = prior && prior->readable && prior->complete.resumable() && prior->resumeOffset > 0
                          && prior->stamp.inode == stamp->inode && prior->stamp.device == stamp->device
                          && stamp->size > prior->stamp.size;
        jobs.push_back(Job{i, *stamp, grew ? std::move(prior) : nullptr});
    }

    std::atomic<std::size_t> filesRead{0};
    std::atomic<std::size_t> filesResumed{0};
    std::atomic<std::uint64_t> bytesRead{0};
    auto runJob = [&](auto& worker, LogLineReader& reader, const Job& job) {
        if (options.stop.stop_requested()) {
            throw CancellationError{};
        }
        const std::string& path = paths[job.index];
        const LogFileContext context{path, lastPathComponent(path), std::min(job.stamp.modifiedAt(), options.scanTime)};
        auto record = std::make_shared<Record>();
        record->stamp = job.stamp;
        if (worker.wholeDocument(context)) {
            const auto bytes = reader.readWhole(path);
            filesRead.fetch_add(1);
            if (bytes) {
                bytesRead.fetch_add(bytes->size());
                record->readable = true;
                worker.start(record->complete, context);
                worker.document(record->complete, *bytes, context);
            }
            records[job.index] = std::move(record);
            return;
        }
        const LineFilter* filter = detail::lineFilterOf(worker);
        auto readFrom = [&](std::uint64_t from, std::uint64_t fingerprint) {
            auto result = reader.read(
                path, from, fingerprint, [&](std::string_view text) { worker.line(record->complete, text, context); },
                filter, job.stamp.size);
            bytesRead.fetch_add(result.bytesRead);
            if (!result.resumeRejected) {
                (from > 0 ? filesResumed : filesRead).fetch_add(1);
            }
            return result;
        };
        LogLineReader::Outcome outcome;
        if (job.prior) {
            record->complete = job.prior->complete;
            outcome = readFrom(job.prior->resumeOffset, job.prior->resumeFingerprint);
        }
        if (!job.prior || outcome.resumeRejected) {
            record->complete = State{};
            worker.start(record->complete, context);
            outcome = readFrom(0, 0);
        }
        if (!outcome.readable || !outcome.validUtf8) {
            records[job.index] = std::make_shared<Record>(Record{job.stamp, false, 0, 0, State{}, std::nullopt});
            return;
        }
        record->readable = true;
        record->resumeOffset = outcome.completeEnd;
        record->resumeFingerprint = outcome.completeFingerprint;
        if (!outcome.tail.empty()) {
            record->withTail = record->complete;
            if (filter == nullptr || filter->anyIn(outcome.tail, LogLineReader::kPadding)) {
                worker.line(*record->withTail, outcome.tail, context);
            }
        }
        records[job.index] = std::move(record);
    };

    const unsigned threads = jobs.empty() ? 0 : detail::scanThreads(options, jobs.size());
    if (threads <= 1) {
        if (!jobs.empty()) {
            auto worker = makeWorker();
            LogLineReader reader;
            for (const auto& job : jobs) {
                runJob(worker, reader, job);
            }
        }
    } else {
        std::atomic<std::size_t> next{0};
        // The first exception of any thread stops the others from taking more
        // files and reaches the caller once all have finished, as it would on
        // one thread; nothing is stored in the cache then.
        std::mutex failureMutex;
        std::exception_ptr failure;
        auto drain = [&]() noexcept {
            try {
                auto worker = makeWorker();
                LogLineReader reader;
                for (std::size_t j = next.fetch_add(1); j < jobs.size(); j = next.fetch_add(1)) {
                    runJob(worker, reader, jobs[j]);
                }
            } catch (...) {
                next.store(jobs.size());
                const std::lock_guard lock(failureMutex);
                if (!failure) {
                    failure = std::current_exception();
                }
            }
        };
        std::vector<std::thread> pool;
        pool.reserve(threads - 1);
        for (unsigned t = 1; t < threads; ++t) {
            try {
                pool.emplace_back(drain);
            } catch (const std::system_error&) {
                break;  // fewer helpers; this thread still does the rest
            }
        }
        drain();
        for (auto& thread : pool) {
            thread.join();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    // Every cached file still there and unchanged, none new: the cache already
    // holds exactly these records (the paths being distinct).
    if (!jobs.empty() || unchanged != cache.size()) {
        cache.update(paths, records);
    }
    if (options.stats) {
        options.stats->filesRead = filesRead.load();
        options.stats->filesResumed = filesResumed.load();
        options.stats->bytesRead = bytesRead.load();
    }
    return records;
}

// A reader's cache together with the records its last readIfChanged saw, so a
// reader can tell when a scan found nothing new.
template <class State>
class LogReaderCache {
public:
    using Records = std::vector<std::shared_ptr<const CachedLog<State>>>;

    template <class MakeWorker>
    Records refresh(const std::vector<std::string>& paths, MakeWorker makeWorker, LogScanOptions options)
    {
        return refreshLogs(m_cache, paths, std::move(makeWorker), options);
    }

    // The records, or nothing when they are the ones the last call returned
    // and `force` is off.
    template <class MakeWorker>
    std::optional<Records> refreshIfChanged(const std::vector<std::string>& paths, bool force, MakeWorker makeWorker,
                                            LogScanOptions options)
    {
        auto records = refresh(paths, std::move(makeWorker), options);
        const std::lock_guard lock(m_lastMutex);
        if (!force && records == m_lastRecords) {
            return std::nullopt;
        }
        m_lastRecords = records;
        return records;
    }

    [[nodiscard]] std::size_t size() const { return m_cache.size(); }

private:
    LogScanCache<State> m_cache;
    std::mutex m_lastMutex;
    Records m_lastRecords;
};

}  // namespace tallyglass
