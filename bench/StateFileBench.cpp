// How large the state file grows and how long a start takes to read it.
//
//   tallyglass_state_bench                  the largest state the store keeps
//                                           (every list at its bound, with
//                                           ordinary texts and with every text
//                                           at its longest): its size, where
//                                           its bytes go, its save and load
//                                           times; and the load times of valid
//                                           files up to the read cap
//   tallyglass_state_bench --write PATH N   writes a valid state file of
//                                           about N bytes to PATH
//   tallyglass_state_bench --write-largest PATH ordinary|longest
//                                           writes the largest state to PATH
//   tallyglass_state_bench --load PATH      loads PATH once, as a start does
//
// It also times how long a refresh's worker takes to bound long activity
// lists (activityWorthKeeping), and how many rows each keeps.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "core/model/ActivityRowsKept.hpp"
#include "core/model/Json.hpp"
#include "store/StateFile.hpp"
#include "support/ActivityAccount.hpp"
#include "support/LargestState.hpp"

using namespace tallyglass;

namespace {

// The file an earlier version, which bounded nothing, wrote of `state`.
QByteArray unbounded(const PersistedMonitorState& state)
{
    const std::string text = json::encode(state).dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray{text.data(), static_cast<qsizetype>(text.size())};
}

// The ordinary largest state with `rows` activity rows, beyond their bound.
PersistedMonitorState withActivityRows(std::size_t rows)
{
    PersistedMonitorState s = test::largestState(test::StateFill::ordinary);
    const OpenRouterActivityItem row = s.activityItems.front();
    s.activityItems.assign(rows, row);
    return s;
}

// A valid state of about `bytes` bytes, as an earlier version could write
// it: the largest state, with activity rows added or taken away until it is
// that large.
QByteArray stateOfSize(std::size_t bytes)
{
    const auto small = static_cast<double>(unbounded(withActivityRows(0)).size());
    double rows = 1000;
    QByteArray state;
    for (int round = 0; round < 3; ++round) {
        state = unbounded(withActivityRows(static_cast<std::size_t>(rows)));
        const double rowBytes = (static_cast<double>(state.size()) - small) / rows;
        rows = std::max(1.0, (static_cast<double>(bytes) - small) / rowBytes);
    }
    return state;
}

// The first load (as a start does it, into a process that has not touched
// that much memory yet) and the fastest of three.
struct LoadTimes {
    double first = -1;
    double best = -1;
};

LoadTimes secondsToLoad(const QString& path)
{
    LoadTimes times;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const stateFile::LoadResult loaded = stateFile::load(path);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (loaded.message) {
            std::printf("  (not loaded: %s)\n", loaded.message->c_str());
            return {};
        }
        times.first = run == 0 ? seconds : times.first;
        times.best = run == 0 ? seconds : std::min(times.best, seconds);
    }
    return times;
}

void timeActivityBounds()
{
    struct Account {
        int models;
        int providers;
        int endpoints;
    };
    // Seven models through twelve providers; a hundred models through a few;
    // many models through a few providers, where models must fold and the
    // count that fits is searched for; many models through many providers,
    // in about the largest body the client reads.
    for (const Account account : {Account{7, 12, 100}, Account{100, 4, 8}, Account{600, 4, 8}, Account{300, 30, 30}}) {
        const std::vector<OpenRouterActivityItem> rows = test::activityAccount(account.models, account.providers, account.endpoints);
        double best = -1;
        std::size_t kept = 0;
        for (int run = 0; run < 3; ++run) {
            std::vector<OpenRouterActivityItem> copy = rows;
            const auto start = std::chrono::steady_clock::now();
            kept = activityWorthKeeping(std::move(copy), stateBounds::activityItems).size();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best = run == 0 ? seconds : std::min(best, seconds);
        }
        std::printf("activity of %d models through %d providers, %d endpoints each, 30 days: %zu rows kept of %zu, "
                    "bounded in %.3f s\n",
                    account.models, account.providers, account.endpoints, kept, rows.size(), best);
    }
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file{path};
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string{argv[1]} == "--write") {
        const QByteArray bytes = stateOfSize(std::strtoull(argv[3], nullptr, 10));
        if (!write(QString::fromLocal8Bit(argv[2]), bytes)) {
            return 1;
        }
        std::printf("%lld bytes\n", static_cast<long long>(bytes.size()));
        return 0;
    }

    if (argc == 4 && std::string{argv[1]} == "--write-largest") {
        const std::string fill{argv[3]};
        if (fill != "ordinary" && fill != "longest") {
            return 2;
        }
        const QByteArray bytes = stateFile::encode(
            test::largestState(fill == "ordinary" ? test::StateFill::ordinary : test::StateFill::longest));
        if (!write(QString::fromLocal8Bit(argv[2]), bytes)) {
            return 1;
        }
        std::printf("%lld bytes\n", static_cast<long long>(bytes.size()));
        return 0;
    }

    if (argc == 3 && std::string{argv[1]} == "--load") {
        const auto start = std::chrono::steady_clock::now();
        const stateFile::LoadResult loaded = stateFile::load(QString::fromLocal8Bit(argv[2]));
        std::printf("%s in %.3f s\n", loaded.message ? loaded.message->c_str() : "loaded",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return 0;
    }

    timeActivityBounds();
    std::printf("cap: %zu bytes\n", stateFile::maxBytes);
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    for (const auto fill : {test::StateFill::ordinary, test::StateFill::longest}) {
        const PersistedMonitorState largest = test::largestState(fill);
        QByteArray bytes;
        double encodeBest = -1;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            bytes = stateFile::encode(largest);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            encodeBest = run == 0 ? seconds : std::min(encodeBest, seconds);
        }
        write(path, bytes);
        const LoadTimes times = secondsToLoad(path);
        std::printf("largest state, %s texts: %lld bytes (%.0f%% of the cap), save (encode) %.3f s, load %.3f s "
                    "(first %.3f s)\n",
                    fill == test::StateFill::ordinary ? "ordinary" : "longest", static_cast<long long>(bytes.size()),
                    100.0 * static_cast<double>(bytes.size()) / static_cast<double>(stateFile::maxBytes), encodeBest,
                    times.best, times.first);
        const Json parsed = Json::parse(bytes.toStdString());
        for (const auto& [key, value] : parsed.items()) {
            const std::size_t size = value.dump(2).size();
            if (size >= 10000) {
                std::printf("  %-24s %9zu bytes\n", key.c_str(), size);
            }
        }
        for (const auto& [key, value] : parsed.at("configuration").items()) {
            const std::size_t size = value.dump(2).size();
            if (size >= 10000) {
                std::printf("  configuration.%-18s %6zu bytes\n", key.c_str(), size);
            }
        }
    }
    // Files no save writes any more, which a start may still meet; the last
    // just under the cap.
    for (const std::size_t bytes : {std::size_t{2} << 20, std::size_t{4} << 20, stateFile::maxBytes - 4096}) {
        const QByteArray state = stateOfSize(bytes);
        write(path, state);
        const LoadTimes times = secondsToLoad(path);
        std::printf("valid file of %lld bytes: load %.3f s (first %.3f s)\n", static_cast<long long>(state.size()),
                    times.best, times.first);
    }
    return 0;
}
