// How much memory the program holds as it refreshes the largest OpenRouter
// account again and again.
//
//   tallyglass_refresh_memory_bench   refreshes the account 12 times as the
//                                     program does (its heap set up as main()
//                                     sets it up, its client over libcurl, the
//                                     refresh service, the store's refresh and
//                                     its save in the background) against a
//                                     server on 127.0.0.1 in a child process,
//                                     and prints the resident memory (RSS) and
//                                     the heap in use at the start, after each
//                                     refresh's save has landed and the
//                                     process was left alone a while, and at
//                                     the peak; then the RSS after refresh 10
//                                     against that after refresh 2
//
// `--help` lists the flags; `--serve PORT` and `--write-state FILE` set up the
// same account for the program itself. The answers are the largest the
// program meets, made the same on every run: an activity answer of 55 MB
// (189,000 rows: thirty days of 300 models through 21 endpoints each), a list
// of 12,000 keys in pages of 100, the key and the credits.
// Run it from the release preset:
//
//   build/release/bench/tallyglass_refresh_memory_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "core/model/Json.hpp"
#include "core/services/CurlHttpTransport.hpp"
#include "core/services/HeapMemory.hpp"
#include "core/services/OpenRouterClient.hpp"
#include "store/MonitorStore.hpp"
#include "store/StateFile.hpp"
#include "support/ActivityAccount.hpp"
#include "support/AwaitTask.hpp"
#include "support/OpenRouterBodies.hpp"

using namespace tallyglass;

namespace {

constexpr int activityModels = 300;
constexpr int activityProviders = 30;
constexpr int activityEndpoints = 21;
constexpr int listedKeys = 12000;
// Used in two places that must agree: makeAnswers() cuts the key list by it and serve() divides
// the requested offset by it. 12,000 keys make 120 pages.
constexpr int keysPerPage = 100;
constexpr const char* apiKey = "sk-or-v1-0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// What the server answers.
struct Answers {
    std::string key = test::keyBody;
    std::string credits = test::creditsBody;
    std::string activity;
    std::size_t activityRows = 0;
    // Each element is a complete JSON body, ready to send; its index is the offset of its first
    // key divided by keysPerPage.
    std::vector<std::string> keyPages;
    std::string models = test::modelsBody;
};

// Takes the array by value so that a caller can move a large one in, and it is moved again under
// "data" before the body is written out.
std::string dataBody(Json data)
{
    Json body = Json::object();
    body["data"] = std::move(data);
    return body.dump();
}

Answers makeAnswers()
{
    Answers answers;
    std::vector<OpenRouterActivityItem> rows =
        test::activityAccount(activityModels, activityProviders, activityEndpoints);
    for (OpenRouterActivityItem& row : rows) {
        // As the endpoint lists it: the model's dated name beside its own.
        row.modelPermaslug = row.model + "-2026-09-30";
    }
    answers.activityRows = rows.size();
    answers.activity = dataBody(json::encode(rows));

    Json page = Json::array();
    for (int n = 0; n < listedKeys; ++n) {
        // Widened to 64 unsigned bits so that the products below wrap around instead of
        // overflowing an int.
        const auto u = static_cast<unsigned long long>(n);
        // Four blocks of 16 hex digits and the terminating zero.
        char hash[65];
        // The last block is n itself, so no two keys share a hash whatever the other products come
        // to.
        std::snprintf(hash, sizeof hash, "%016llx%016llx%016llx%016llx", u * 0x9e3779b97f4a7c15, u * 7919, u * 104729, u);
        OpenRouterAPIKey key;
        key.hash = hash;
        key.name = "Key " + std::to_string(n) + (n % 3 == 0 ? " (batch jobs)" : "");
        // Shows the first three and last three digits of the hash: key 1 has a hash that starts
        // with 9e3 and ends with 001, so its label is "sk-or-v1-9e3...001".
        key.label = "sk-or-v1-" + std::string{hash, 3} + "..." + std::string{hash + 61, 3};
        key.disabled = n % 11 == 0;
        // One key in four has a limit. What remains (10 to 46) stays below the limit (50 to 246):
        // key 204 gets a limit of 54 with 14 remaining.
        if (n % 4 == 0) {
            key.limit = 50.0 + n % 200;
            key.limitRemaining = 10.0 + n % 40;
            key.limitReset = "monthly";
        }
        // The largest product, 11,999 * 7919 = 95,020,081, still fits an int. The result lies
        // between 0 and 999.99: key 13 gives 102,947, then 2,947, then 29.47.
        key.usage = static_cast<double>((n * 7919) % 100000) / 100;
        key.usageDaily = static_cast<double>(n % 500) / 100;
        key.usageWeekly = static_cast<double>(n % 3000) / 100;
        key.usageMonthly = static_cast<double>(n % 9000) / 100;
        key.byokUsage = n % 5 == 0 ? 1.25 : 0;
        key.includeBYOKInLimit = n % 2 == 0;
        if (n % 6 == 0) {
            // 1 + n % 9 is at most 9, so the month stays one digit behind the written 0. For the
            // multiples of 6 that get here it is 1, 4 or 7.
            key.expiresAt = "2027-0" + std::to_string(1 + n % 9) + "-15T00:00:00Z";
        }
        page.push_back(json::encode(key));
        // A page is closed when it is full or when the keys run out, so a last page shorter than
        // the others would be kept too. The exchange hands the full page over and leaves an empty
        // array for the next one.
        if (page.size() == keysPerPage || n + 1 == listedKeys) {
            answers.keyPages.push_back(dataBody(std::exchange(page, Json::array())));
        }
    }
    return answers;
}

// Serves `answers` under /api/v1 on 127.0.0.1:`port` (any free port for 0)
// until the process ends; `bound` hears the port once a client may connect.
int serve(const Answers& answers, int port, const std::function<void(int)>& bound)
{
    httplib::Server server;
    // The handlers keep references to the strings in `answers`, not copies, so `answers` must live
    // until listen_after_bind() has returned.
    const auto answer = [&server](const std::string& path, const std::string& body) {
        server.Get("/api/v1/" + path, [&body](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/json");
        });
    };
    answer("key", answers.key);
    answer("credits", answers.credits);
    answer("activity", answers.activity);
    answer("models", answers.models);
    static const std::string noMoreKeys = R"({"data":[]})";
    server.Get("/api/v1/keys", [&answers](const httplib::Request& request, httplib::Response& response) {
        // A request without an offset gets the first page. An offset inside a page gets that whole
        // page: 250 gives page 2, which starts at key 200. An offset of 12,000 gives page 120, one
        // past the last, and so the empty list.
        const std::size_t offset =
            request.has_param("offset") ? std::strtoull(request.get_param_value("offset").c_str(), nullptr, 10) : 0;
        const std::size_t page = offset / keysPerPage;
        response.set_content(page < answers.keyPages.size() ? answers.keyPages[page] : noMoreKeys, "application/json");
    });
    int boundPort = port;
    if (port == 0) {
        // This overload picks the port and returns it, or a negative number when it fails; the
        // other branch turns its failure into -1, so that one check below covers both.
        boundPort = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        boundPort = -1;
    }
    if (boundPort <= 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    // Must come between binding and listening: the port is known by now, and listen_after_bind()
    // blocks for as long as the server runs.
    bound(boundPort);
    return server.listen_after_bind() ? 0 : 1;
}

// A server in a child process, so that its memory is not the benchmark's.
// Forked before this process starts any thread; it ends with this process.
struct ChildServer {
    // Stays -1 when the pipe could not be made or the fork failed. The destructor tests for that,
    // because kill() with -1 would signal every process this user may signal.
    pid_t pid = -1;
    // Stays -1 when the child ends without reporting a port, which is how measure() learns that
    // there is no server.
    int port = -1;

    ChildServer()
    {
        int pipe[2];
        if (::pipe(pipe) != 0) {
            return;
        }
        // Taken before the fork, so that the child has the real parent's id to compare with.
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0) {
            ::close(pipe[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The death signal asked for above only covers a parent that dies from now on. Had it
            // died earlier, the child would already have another parent and would never be
            // signalled, so it ends itself here.
            if (::getppid() != parent) {
                std::_Exit(0);
            }
            // Built after the fork, in the child alone, so that the strings never count towards
            // the memory of the measured process.
            const Answers answers = makeAnswers();
            // _Exit() leaves out the exit handlers, static destructors and buffered output that
            // the child copied from its parent.
            std::_Exit(serve(answers, 0, [&](int bound) {
                // One line with four numbers: port, bytes of the activity answer, its rows, and
                // pages of keys. The sscanf() in the parent reads them in the same order.
                const std::string line = std::to_string(bound) + " " + std::to_string(answers.activity.size()) + " "
                                         + std::to_string(answers.activityRows) + " "
                                         + std::to_string(answers.keyPages.size()) + "\n";
                [[maybe_unused]] const auto written = ::write(pipe[1], line.data(), line.size());
                ::close(pipe[1]);
            }));
        }
        ::close(pipe[1]);
        // Zeroed, and filled to one byte short of its size at most, so that sscanf() finds a
        // terminated string.
        char line[128] = {};
        std::size_t length = 0;
        // Reads on until end of file, since a pipe may deliver the line in pieces. That end comes
        // only because both processes close their writing ends: the parent just above, the child
        // after its line or by ending.
        while (length + 1 < sizeof line) {
            const ssize_t got = ::read(pipe[0], line + length, sizeof line - 1 - length);
            if (got <= 0) {
                break;
            }
            length += static_cast<std::size_t>(got);
        }
        ::close(pipe[0]);
        unsigned long long activityBytes = 0;
        unsigned long long activityRows = 0;
        unsigned long long pages = 0;
        if (std::sscanf(line, "%d %llu %llu %llu", &port, &activityBytes, &activityRows, &pages) == 4) {
            std::printf("answers: activity %.1f MB (%llu rows), key list of %d keys in %llu pages of %d, "
                        "from a server in a child process on 127.0.0.1:%d\n",
                        static_cast<double>(activityBytes) / 1e6, activityRows, listedKeys, pages, keysPerPage, port);
        }
    }
    ~ChildServer()
    {
        // The signal stops the server, and waiting for it afterwards leaves no zombie behind.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // A copy would signal and wait for the same process a second time.
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;
};

// The OpenRouter key in memory; no other key is stored.
class OneKey final : public APIKeyStorage {
public:
    // Saves and deletes are accepted and dropped, so each load gives the same answer however often
    // the store refreshes.
    void saveAPIKey(const std::string&, std::stop_token) override {}
    std::optional<std::string> loadAPIKey(std::stop_token) override { return std::string{apiKey}; }
    void deleteAPIKey(std::stop_token) override {}
    void saveDeepSeekAPIKey(const std::string&, std::stop_token) override {}
    std::optional<std::string> loadDeepSeekAPIKey(std::stop_token) override { return std::nullopt; }
    void deleteDeepSeekAPIKey(std::stop_token) override {}
    void saveLanternixClientKey(const std::string&, std::stop_token) override {}
    std::optional<std::string> loadLanternixClientKey(std::stop_token) override { return std::nullopt; }
    void deleteLanternixClientKey(std::stop_token) override {}
};

// A management key whose account is on, set up, no local tool watched.
PersistedMonitorState startState()
{
    // Shared by measure() and --write-state, so a program started from the written file begins
    // with the settings measured here.
    PersistedMonitorState s;
    s.profile.hasStoredKey = true;
    s.profile.isManagementKey = true;
    s.configuration.openRouterEnabledOverride = true;
    s.configuration.hasCompletedOnboardingOverride = true;
    s.configuration.autoDetectProvidersOverride = false;
    return s;
}

// Resident memory now and at its peak, in MiB.
struct Resident {
    double now = 0;
    double peak = 0;
};

Resident resident()
{
    Resident r;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        // Without a readable status file both figures are reported as 0 and the run goes on.
        return r;
    }
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned long long kib = 0;
        // sscanf() returns 1 only when the line starts with that label and a number follows. The
        // kernel's kB are units of 1024 bytes, so 204800 kB becomes 200.0 MiB.
        if (std::sscanf(line, "VmRSS: %llu kB", &kib) == 1) {
            r.now = static_cast<double>(kib) / 1024;
        } else if (std::sscanf(line, "VmHWM: %llu kB", &kib) == 1) {
            r.peak = static_cast<double>(kib) / 1024;
        }
    }
    std::fclose(status);
    return r;
}

// What the heap holds in use, in MiB (the rest of the resident memory it
// holds is free), and how many heaps (arenas) it keeps.
std::string heapText()
{
    const struct mallinfo2 info = ::mallinfo2();
    char* xml = nullptr;
    std::size_t size = 0;
    int heaps = 0;
    // The stream allocates the buffer itself: `xml` may be read only once the stream is closed,
    // and has to be freed here.
    if (std::FILE* out = ::open_memstream(&xml, &size)) {
        ::malloc_info(0, out);
        std::fclose(out);
        // malloc_info() writes one such element for each arena. Stepping one character past a
        // match lets strstr() go on to the next.
        for (const char* at = xml; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) {
            ++heaps;
        }
        std::free(xml);
    }
    char text[64];
    // Blocks that malloc() maps on their own are counted in hblkhd and not in uordblks, so both
    // are needed for the sum. Large buffers are the kind that gets mapped this way.
    std::snprintf(text, sizeof text, "heap in use %5.1f in %d heap%s",
                  static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20), heaps, heaps == 1 ? "" : "s");
    return text;
}

std::string loadAverage()
{
    double one = 0;
    double five = 0;
    double fifteen = 0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) != 3) {
            // A line read only in part is dropped whole, so the text shows either three real
            // figures or three zeros.
            one = five = fifteen = 0;
        }
        std::fclose(file);
    }
    char text[64];
    std::snprintf(text, sizeof text, "load %.1f %.1f %.1f", one, five, fifteen);
    return text;
}

// Identifies one version of a file. Replacing the file by a rename changes the inode even if the
// times agree; writing into it in place changes the time.
struct FileStamp {
    ino_t inode = 0;
    timespec modified{};
    friend bool operator==(const FileStamp& a, const FileStamp& b)
    {
        return a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec
               && a.modified.tv_nsec == b.modified.tv_nsec;
    }
};

FileStamp stamp(const QString& path)
{
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        // A missing file gets the default stamp. Before the first save two such stamps compare
        // equal, so the file's first appearance counts as a change.
        return {};
    }
    return FileStamp{info.st_ino, info.st_mtim};
}

// Unlike a plain sleep, this goes on delivering timers and queued events while the time passes.
void runEventLoopFor(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the state file at `path` is another than
// `before`: the save the refresh started has landed. False after a minute.
bool awaitSave(const QString& path, const FileStamp& before)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes{1};
    while (stamp(path) == before) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Events are handled between the looks at the file, so that work queued for this thread
        // can proceed; the short sleep keeps the wait from using a whole processor.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int measure(int& argc, char** argv, int refreshes, double settleSeconds)
{
    // Before any thread: the server's process is forked from this one.
    const ChildServer server;
    if (server.port <= 0) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    // As the program starts.
    setUpHeap();
    initializeHttp();
    QCoreApplication application{argc, argv};

    // Declared before the store and therefore destroyed after it: the folder goes only once the
    // store that saves into it is gone. The server, declared first, ends last.
    const QTemporaryDir folder;
    const QString stateFile = folder.filePath(QStringLiteral("state.json"));
    MonitorStoreServices services;
    services.keychain = std::make_shared<OneKey>();
    services.client =
        std::make_shared<OpenRouterClient>("http://127.0.0.1:" + std::to_string(server.port) + "/api/v1",
                                           std::make_shared<CurlHttpTransport>(), std::chrono::seconds{20});
    MonitorStore store{stateFile, startState(), std::move(services), /*scheduleAutomatically=*/false};
    store.saveInBackground();

    std::printf("memory in MiB, read %.0f s after each refresh's save landed\n", settleSeconds);
    std::printf("start:      RSS %6.1f  %s  %s\n", resident().now, heapText().c_str(), loadAverage().c_str());
    std::fflush(stdout);
    // Keyed by the number of the refresh, so that the end can tell whether refreshes 2 and 10 took
    // place.
    std::map<int, double> after;
    std::map<int, std::string> loadAt;
    std::vector<double> refreshTimes;
    for (int n = 1; n <= refreshes; ++n) {
        // Taken before the refresh starts, because the save may land before await() returns. A
        // stamp taken afterwards could already be that of the new file, and awaitSave() would then
        // wait out its minute.
        const FileStamp before = stamp(stateFile);
        const auto start = std::chrono::steady_clock::now();
        test::await(store.refresh());
        refreshTimes.push_back(secondsSince(start));
        const std::string& status = store.state().configuration.lastRefreshStatus;
        // A refresh that failed or brought no activity ends the run, since the memory read after
        // it would not be that of the full account.
        if (status != "Connected" || store.state().activityItems.empty()) {
            std::fprintf(stderr, "refresh %d: %s %s\n", n, status.c_str(),
                         store.state().configuration.lastRefreshError.value_or("").c_str());
            return 1;
        }
        if (!awaitSave(stateFile, before)) {
            std::fprintf(stderr, "refresh %d: the save did not land\n", n);
            return 1;
        }
        // Counted from the start of the refresh, so it includes the refresh time printed beside
        // it.
        const double savedSeconds = secondsSince(start);
        // Converted to milliseconds so that fractions count: --settle 0.5 waits 500 ms.
        runEventLoopFor(std::chrono::milliseconds{static_cast<long long>(settleSeconds * 1000)});
        // Read once and kept, so that the line printed here and the ratio at the end use the same
        // figure.
        after[n] = resident().now;
        loadAt[n] = loadAverage();
        std::printf("refresh %2d: RSS %6.1f  %s  %s  (refresh %.2f s, saved at %.2f s)\n", n, after[n],
                    heapText().c_str(), loadAt[n].c_str(), refreshTimes.back(), savedSeconds);
        std::fflush(stdout);
    }
    std::sort(refreshTimes.begin(), refreshTimes.end());
    // The upper middle for an even count: of 12 sorted times, index 6 is the seventh. The vector
    // is never empty here, because --refreshes accepts only positive numbers.
    std::printf("peak:       RSS %6.1f\nmedian refresh: %.2f s\n", resident().peak,
                refreshTimes[refreshTimes.size() / 2]);
    // With fewer than 10 refreshes there is nothing to compare and the line is left out. A ratio
    // near 1.00 means that eight more refreshes left the resident memory where it was.
    if (after.contains(2) && after.contains(10)) {
        std::printf("after refresh 2: RSS %.1f MiB (%s); after refresh 10: RSS %.1f MiB (%s); ratio %.2f\n",
                    after[2], loadAt[2].c_str(), after[10], loadAt[10].c_str(), after[10] / after[2]);
    }
    return 0;
}

void printUsage(std::FILE* to)
{
    std::fprintf(to, "usage: tallyglass_refresh_memory_bench [--refreshes N] [--settle SECONDS]\n"
                     "                                       [--serve PORT] [--write-state FILE] [--help]\n"
                     "\n"
                     "  --refreshes N       refreshes to measure (12)\n"
                     "  --settle SECONDS    how long the process is left alone after each save lands,\n"
                     "                      before its memory is read (5)\n"
                     "  --serve PORT        only serve the answers on 127.0.0.1:PORT, under /api/v1,\n"
                     "                      until stopped: for the program, through\n"
                     "                      TALLYGLASS_OPENROUTER_BASE_URL=http://127.0.0.1:PORT/api/v1\n"
                     "  --write-state FILE  only write the state the benchmark starts from to FILE:\n"
                     "                      for the program, as its state file, beside any OpenRouter\n"
                     "                      key in its keyring\n"
                     "  --help              this text\n");
}

}  // namespace

int main(int argc, char** argv)
{
    int refreshes = 12;
    double settleSeconds = 5;
    std::optional<int> servePort;
    std::optional<std::string> stateToWrite;
    // Each entry stores its value and returns whether it can be used. atoi() gives 0 for text
    // without a number, so "--refreshes abc" is refused.
    const std::map<std::string, std::function<bool(const std::string&)>> flags = {
        {"--refreshes",
         [&](const std::string& value) {
             refreshes = std::atoi(value.c_str());
             return refreshes > 0;
         }},
        {"--settle",
         [&](const std::string& value) {
             settleSeconds = std::atof(value.c_str());
             return settleSeconds >= 0;
         }},
        {"--serve",
         [&](const std::string& value) {
             servePort = std::atoi(value.c_str());
             return *servePort > 0 && *servePort < 65536;
         }},
        {"--write-state",
         [&](const std::string& value) {
             stateToWrite = value;
             return !value.empty();
         }},
    };
    // Arguments are taken in pairs, a flag and its value. --help has no value and is therefore
    // handled before the pair is looked at.
    for (int i = 1; i < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--help") {
            printUsage(stdout);
            return 0;
        }
        const auto known = flags.find(flag);
        // The order matters: the entry must exist before it is called, and argv[i + 1] is only
        // read when there is such an argument. The message below is chosen by the same tests in
        // the same order.
        if (known == flags.end() || i + 1 == argc || !known->second(argv[i + 1])) {
            std::fprintf(stderr,
                         known == flags.end() ? "unknown flag: %s\n\n"
                         : i + 1 == argc      ? "%s needs a value\n\n"
                                              : "%s: not a usable value\n\n",
                         flag.c_str());
            printUsage(stderr);
            return 2;
        }
    }

    // Comes first, so with --serve given as well only the file is written. Neither mode forks a
    // server or measures.
    if (stateToWrite) {
        stateFile::writeAtomically(QString::fromLocal8Bit(stateToWrite->c_str()), stateFile::encode(startState()));
        return 0;
    }
    if (servePort) {
        const Answers answers = makeAnswers();
        return serve(answers, *servePort, [&](int port) {
            std::printf("serving %.1f MB of activity (%zu rows) and %d keys at http://127.0.0.1:%d/api/v1\n",
                        static_cast<double>(answers.activity.size()) / 1e6, answers.activityRows, listedKeys, port);
            // Needed because serve() does not return while the server runs, and output to a pipe
            // or file would sit in the buffer until then.
            std::fflush(stdout);
        });
    }
    return measure(argc, argv, refreshes, settleSeconds);
}
