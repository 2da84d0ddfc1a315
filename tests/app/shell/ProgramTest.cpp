#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "app/shell/XDisplay.hpp"
#include "app/support/ReadOnlyFolder.hpp"
#include "platform/support/DbusMockFixture.hpp"
#include "core/model/Json.hpp"
#include "store/StateBounds.hpp"
#include "store/StateFile.hpp"

namespace tallyglass {
namespace {

// Makes a file with `bytes` at `path`.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file{path};
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The program in a home of its own, on a private bus that stands for both the
// session and the system bus, with no tray host and no keyring on it.
class ProgramHome {
public:
    explicit ProgramHome(const test::PrivateDbusBus& bus)
    {
        QDir root{m_home.path()};
        for (const char* folder : {"data", "config", "cache", "run"}) {
            root.mkpath(QString::fromLatin1(folder));
        }
        QFile::setPermissions(root.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        m_environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
        m_environment.remove(QStringLiteral("TALLYGLASS_TEST_SESSION"));
    }

    void start(QProcess& process, const QStringList& arguments,
               QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels) const
    {
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(channels);
        process.start(QStringLiteral(TALLYGLASS_EXECUTABLE), arguments);
    }

    // Sets a variable for the programs started from here on.
    void set(const QString& name, const QString& value) { m_environment.insert(name, value); }

    // A path below the program's home.
    [[nodiscard]] QString path(const QString& relative) const { return QDir{m_home.path()}.filePath(relative); }

    // The folder of the program's state file, and the file.
    [[nodiscard]] QString stateFolder() const { return path(QStringLiteral("data/Tallyglass")); }
    [[nodiscard]] QString statePath() const { return QDir{stateFolder()}.filePath(QStringLiteral("state.json")); }

    // Writes `content` as the state the program starts from.
    [[nodiscard]] bool placeState(const QByteArray& content) const
    {
        return QDir{}.mkpath(stateFolder()) && writeFile(statePath(), content);
    }

    [[nodiscard]] QString socketPath() const
    {
        return QDir{m_home.path()}.filePath(QStringLiteral("run/tallyglass.socket"));
    }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
};

// Lets the loop run until the running program listens, or it ends.
bool waitUntilListening(const QProcess& process, const QString& socket)
{
    const QDeadlineTimer deadline{20000};
    while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        if (QFileInfo::exists(socket)) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

TEST(Program, ASecondStartHandsOverAndEndsWhileTheFirstStopsCleanlyOnASignal)
{
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        test::PrivateDbusBus bus;
        ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
        const ProgramHome home{bus};

        QProcess first;
        home.start(first, {});
        ASSERT_TRUE(first.waitForStarted(10000));
        ASSERT_TRUE(waitUntilListening(first, home.socketPath()));

        QProcess second;
        home.start(second, {QStringLiteral("--show-dashboard")});
        ASSERT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(first.state(), QProcess::Running);

        ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), signalNumber), 0);
        ASSERT_TRUE(first.waitForFinished(20000));
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(home.socketPath()));
    }
}

// Stands for a Tallyglass that runs: holds the runtime folder's lock and
// answers on its socket, noting what each later start asks.
class RunningStandIn {
public:
    explicit RunningStandIn(const ProgramHome& home) : m_lock(home.path(QStringLiteral("run/tallyglass.lock")))
    {
        m_locked = m_lock.tryLock(0);
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        m_listening = m_server.listen(home.socketPath());
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                    if (socket->canReadLine()) {
                        m_requests.push_back(socket->readLine());
                        socket->write("ok\n");
                        socket->flush();
                    }
                });
            }
        });
    }

    [[nodiscard]] bool isReady() const { return m_locked && m_listening; }
    [[nodiscard]] const std::vector<QByteArray>& requests() const { return m_requests; }

private:
    QLockFile m_lock;
    QLocalServer m_server;
    bool m_locked = false;
    bool m_listening = false;
    std::vector<QByteArray> m_requests;
};

// Lets the loop run until `program` ends.
bool waitForEnd(QProcess& program)
{
    const QDeadlineTimer deadline{20000};
    while (!deadline.hasExpired() && program.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        program.waitForFinished(20);
    }
    QCoreApplication::processEvents();
    return program.state() == QProcess::NotRunning;
}

// What the command line asks is settled before anything starts: --help,
// --version and a mistyped option end at once, on a desktop or with none,
// and neither hand over to the running Tallyglass nor touch the data folder.
// Qt's own options are Qt's, and the rest starts as it did.
TEST(Program, TheCommandLineIsReadBeforeAnythingStarts)
{
    const QByteArray version = "Tallyglass " TALLYGLASS_VERSION "\n";
    const QByteArray refused =
        "tallyglass: unknown option '--bogus'\nTry 'tallyglass --help' for the options it takes.\n";
    struct Case {
        QStringList arguments;
        int status;
        // The standard output in full, or what it starts with for the help.
        QByteArray output;
        QByteArray errorOutput;
        // The line a running Tallyglass receives; none when it hears nothing.
        std::optional<QByteArray> handedOver;
    };
    const std::vector<Case> cases{
        {{QStringLiteral("--version")}, 0, version, {}, std::nullopt},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--version")}, 0, version, {},
         std::nullopt},
        {{QStringLiteral("--help")}, 0, "Usage: tallyglass [options]\n", {}, std::nullopt},
        {{QStringLiteral("--bogus")}, 2, {}, refused, std::nullopt},
        {{QStringLiteral("--show-dashboard"), QStringLiteral("--bogus")}, 2, {}, refused, std::nullopt},
        {{QStringLiteral("--show-dashboard"), QStringLiteral("extra")}, 2, {},
         "tallyglass: unexpected argument 'extra'\nTry 'tallyglass --help' for the options it takes.\n",
         std::nullopt},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--show-dashboard")}, 0, {}, {},
         "show-dashboard\n"},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-style"), QStringLiteral("Fusion")},
         0, {}, {}, "activate\n"},
    };
    for (const bool running : {true, false}) {
        for (const Case& c : cases) {
            if (!running && c.handedOver) {
                continue;
            }
            SCOPED_TRACE((running ? "while one runs: " : "alone: ") + c.arguments.join(QLatin1Char(' ')).toStdString());
            test::PrivateDbusBus bus;
            ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
            ProgramHome home{bus};
            // Reading the command line needs no display; the starts that go
            // on name their platform.
            home.set(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            home.set(QStringLiteral("DISPLAY"), QStringLiteral(":99999"));
            std::optional<RunningStandIn> standIn;
            if (running) {
                standIn.emplace(home);
                ASSERT_TRUE(standIn->isReady());
            }

            QProcess program;
            home.start(program, c.arguments, QProcess::SeparateChannels);
            ASSERT_TRUE(program.waitForStarted(10000));
            ASSERT_TRUE(waitForEnd(program));
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), c.status);
            const QByteArray output = program.readAllStandardOutput();
            const QByteArray errorOutput = program.readAllStandardError();
            if (c.output.endsWith("[options]\n")) {
                EXPECT_TRUE(output.startsWith(c.output)) << output.toStdString();
                for (const char* option : {"--show-dashboard", "--help", "--version"}) {
                    EXPECT_TRUE(output.contains(option)) << option;
                }
            } else {
                EXPECT_EQ(output, c.output);
            }
            EXPECT_EQ(errorOutput, c.errorOutput);
            if (standIn) {
                EXPECT_EQ(standIn->requests(),
                          c.handedOver ? std::vector<QByteArray>{*c.handedOver} : std::vector<QByteArray>{});
            } else {
                // Not the runtime folder's lock, nor the data folder's.
                EXPECT_EQ(QDir{home.path(QStringLiteral("run"))}.entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                          QStringList{});
            }
            EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("data/Tallyglass"))));
        }
    }
}

// Lets the loop run until the program wrote `text` to its error output, or
// ended. All it wrote so far is kept in `seen`.
bool waitForErrorOutput(QProcess& process, const QByteArray& text, QByteArray& seen)
{
    const QDeadlineTimer deadline{20000};
    while (!deadline.hasExpired()) {
        seen += process.readAllStandardError();
        if (seen.contains(text)) {
            return true;
        }
        if (process.state() == QProcess::NotRunning) {
            return false;
        }
        process.waitForReadyRead(50);
    }
    return false;
}

// What a start says on a desktop without a tray.
const QByteArray launchedWithoutTray = "this desktop shows no tray item";

// Lets the loop run until the program's launch put its tray item on the bus,
// which it does after it cleaned up the data folder, or it ended.
bool waitUntilLaunched(const test::PrivateDbusBus& bus, const QProcess& program)
{
    return bus.waitForName(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(program.processId()), &program);
}

// A save killed part-way leaves a pending file beside the state file. The
// start that holds the data folder's lock removes it, whether or not its
// runtime folder lets later starts hand over to it. A copy a person made is
// left.
TEST(Program, AbandonedSavesAreRemovedUnderTheDataFolderLock)
{
    for (const bool runtimeUsable : {true, false}) {
        SCOPED_TRACE(runtimeUsable ? "runtime folder usable" : "runtime folder unusable");
        test::PrivateDbusBus bus;
        ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
        const ProgramHome home{bus};
        ASSERT_TRUE(QDir{}.mkpath(home.path(QStringLiteral("data/Tallyglass"))));
        const QString pending =
            home.path(QStringLiteral("data/Tallyglass/state.json.tallyglass-pending-0000000000001"));
        const QString backup = home.path(QStringLiteral("data/Tallyglass/state.json.202501011200"));
        for (const QString& path : {pending, backup}) {
            ASSERT_TRUE(writeFile(path, "{}"));
        }
        if (!runtimeUsable) {
            // A folder where the socket goes: nothing can listen there.
            ASSERT_TRUE(QDir{}.mkpath(home.socketPath()));
        }

        QProcess program;
        home.start(program, {}, QProcess::SeparateChannels);
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitUntilLaunched(bus, program));
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
        ASSERT_TRUE(program.waitForFinished(20000));
        ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(program.readAllStandardError().contains("the runtime folder is unusable"), !runtimeUsable);

        EXPECT_FALSE(QFileInfo::exists(pending));
        EXPECT_TRUE(QFileInfo::exists(backup));
    }
}

// The integers below zero anywhere in `bytes`, a state file's JSON.
int countsBelowZero(const QByteArray& bytes)
{
    int below = 0;
    const std::function<void(const Json&)> visit = [&](const Json& j) {
        if (j.is_number_integer() && j.get<std::int64_t>() < 0) {
            ++below;
        }
        if (j.is_structured()) {
            for (const Json& element : j) {
                visit(element);
            }
        }
    };
    visit(json::parse(bytes.toStdString()));
    return below;
}

QByteArray contentOf(const QString& path)
{
    QFile file{path};
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray{};
}

// A state an earlier version or a hand left with counts below zero, in the
// key list's counts and its issues and in an activity row: the program starts
// on it whole rather than setting it aside, and what it saves, at the start
// and at the stop, holds no count below zero and every key it kept.
TEST(Program, AStateWithCountsBelowZeroStartsWholeAndSavesThemSound)
{
    test::PrivateDbusBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
    const ProgramHome home{bus};
    PersistedMonitorState state;
    state.configuration.hasCompletedOnboardingOverride = true;
    for (int i = 0; i < 1000; ++i) {
        OpenRouterAPIKey key;
        key.hash = "h" + std::to_string(i);
        key.label = key.hash;
        state.apiKeys.push_back(key);
    }
    state.apiKeyTotals = KeyListTotals::over(state.apiKeys, false);
    OpenRouterActivityItem row;
    row.date = "2026-12-14";
    row.model = "vendor/model";
    row.providerName = "Provider";
    row.usage = 3.5;
    row.requests = -5000;
    row.promptTokens = -100'000'000;
    state.activityItems = {row};
    Json edited = json::encode(state);
    edited["apiKeyTotals"]["keyCount"] = -12000;
    edited["apiKeyTotals"]["disabledKeyCount"] = -3;
    edited["apiKeyTotals"]["leftOutIssues"] = Json{{"expiry", -50}};
    const QString path = home.statePath();
    ASSERT_TRUE(home.placeState(QByteArray::fromStdString(edited.dump(2))));

    QProcess program;
    home.start(program, {}, QProcess::SeparateChannels);
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(waitUntilLaunched(bus, program));
    // The start's first save.
    const QDeadlineTimer deadline{20000};
    while (!deadline.hasExpired() && countsBelowZero(contentOf(path)) > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(countsBelowZero(contentOf(path)), 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);

    EXPECT_EQ(QDir{home.stateFolder()}.entryList({QStringLiteral("state.recovered-*")}, QDir::Files), QStringList{});
    const QByteArray saved = contentOf(path);
    EXPECT_EQ(countsBelowZero(saved), 0);
    const auto kept = json::decode<PersistedMonitorState>(json::parse(saved.toStdString()));
    EXPECT_EQ(kept.configuration.hasCompletedOnboardingOverride, true);
    EXPECT_EQ(kept.apiKeys.size(), 1000U);
    ASSERT_TRUE(kept.apiKeyTotals);
    EXPECT_EQ(kept.apiKeyTotals->keyCount, 1000);
    ASSERT_EQ(kept.activityItems.size(), 1U);
    EXPECT_EQ(kept.activityItems[0].usage, 3.5);
}

// A state of a thousand kept keys and a few activity rows, as the program
// writes it, for a hand to edit.
Json thousandKeysKept()
{
    PersistedMonitorState state;
    state.configuration.hasCompletedOnboardingOverride = true;
    for (int i = 0; i < 1000; ++i) {
        OpenRouterAPIKey key;
        key.hash = "h" + std::to_string(i);
        key.label = key.hash;
        key.usage = 2;
        state.apiKeys.push_back(key);
    }
    state.apiKeyTotals = KeyListTotals::over(state.apiKeys, false);
    for (int i = 0; i < 3; ++i) {
        OpenRouterActivityItem row;
        row.date = "2026-12-1" + std::to_string(i);
        row.model = "vendor/model";
        row.providerName = "Provider";
        row.usage = 3.5;
        row.requests = 4;
        row.promptTokens = 1000;
        state.activityItems.push_back(row);
    }
    OpenRouterModel model;
    model.id = "vendor/model";
    model.name = "Model";
    model.contextLength = 128000;
    state.trackedModels = {model};
    ProviderUsageSnapshot codex =
        ProviderUsageSnapshot::empty(LLMProviderKind::codex, Instant{} + std::chrono::days{20000},
                                     ProviderStatus::active, "Local logs", std::nullopt, std::nullopt);
    codex.insights = ProviderInsightMetrics{};
    codex.insights->medianTurnLatencyMs = 1500;
    codex.insights->averageThinkingMs = 800;
    state.providerSnapshots = {codex};
    return json::encode(state);
}

// A state an earlier version or a hand left with counts and settings that do
// not read as their fields need, or say more than the rest of it allows: the
// program starts on it whole rather than setting it aside, writes it again at
// the start, and what it saves at the stop reads strictly, every count whole,
// with every key it kept and the counts held to what the keys show.
TEST(Program, AStateWithCountsThatDoNotReadStartsWholeAndSavesThemSound)
{
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
        std::function<void(const PersistedMonitorState&)> expect;
    };
    const Case cases[] = {
        {"missing, null, fractions, texts and beyond the integer range",
         [](Json& j) {
             Json& rows = j["activityItems"];
             rows[0].erase("prompt_tokens");
             rows[0]["completion_tokens"] = nullptr;
             rows[0]["reasoning_tokens"] = 2.5;
             rows[0]["requests"] = "12";
             rows[1]["prompt_tokens"] = 1e19;
             rows[1]["requests"] = std::uint64_t{1} << 63;
             rows[2]["completion_tokens"] = 1e300;
             rows[2]["requests"] = -0.5;
             j["apiKeyTotals"]["keyCount"] = nullptr;
             j["apiKeyTotals"].erase("disabledKeyCount");
             j["apiKeys"][0]["usage"] = "NaN";
             j["activityModelCount"] = "NaN";
             j["trackedModels"][0]["context_length"] = 1.5;
             j["configuration"]["keyExpiryWarningDaysOverride"] = "12";
         },
         [&](const PersistedMonitorState& s) {
             EXPECT_EQ(s.activityItems[0].promptTokens, 0);
             EXPECT_EQ(s.activityItems[0].reasoningTokens, 2);
             EXPECT_EQ(s.activityItems[0].requests, 0);
             EXPECT_EQ(s.activityItems[1].promptTokens, most);
             EXPECT_EQ(s.activityItems[1].requests, most);
             EXPECT_EQ(s.activityItems[2].completionTokens, most);
             EXPECT_EQ(s.activityItems[2].requests, 0);
             EXPECT_EQ(s.apiKeyTotals->keyCount, 1000);
             EXPECT_EQ(s.apiKeyTotals->disabledKeyCount, 0);
             EXPECT_EQ(s.apiKeys[0].usage, 0);
             EXPECT_EQ(s.activityModelCount, std::nullopt);
             EXPECT_EQ(s.trackedModels.at(0).contextLength, 1);
             EXPECT_EQ(s.configuration.keyExpiryWarningDaysOverride, std::nullopt);
         }},
        {"more disabled keys than the keys listed", [](Json& j) { j["apiKeyTotals"]["disabledKeyCount"] = 1000; },
         [](const PersistedMonitorState& s) {
             EXPECT_EQ(s.apiKeyTotals->keyCount, 1000);
             EXPECT_EQ(s.apiKeyTotals->disabledKeyCount, 0);
         }},
        {"more than the data allows",
         [](Json& j) {
             j["apiKeyTotals"]["keyCount"] = 12000;
             j["apiKeyTotals"]["leftOutIssues"] = Json{{"expiry", 50000},
                                                       {"nearDailyLimit", 0},
                                                       {"nearWeeklyLimit", 0},
                                                       {"nearMonthlyLimit", 0},
                                                       {"nearLimitThatNeverRestarts", 0}};
             j["activityModelCount"] = 1e15;
             j["configuration"]["refreshIntervalMinutes"] = -5;
             j["configuration"]["keyExpiryWarningDaysOverride"] = -5;
             j["providerSnapshots"][0]["insights"]["medianTurnLatencyMs"] = -5;
             j["providerSnapshots"][0]["insights"]["averageThinkingMs"] = -7;
         },
         [](const PersistedMonitorState& s) {
             EXPECT_EQ(s.apiKeyTotals->keyCount, 12000);
             EXPECT_EQ(s.apiKeyTotals->leftOutIssues->expiry, 11000);
             // All three rows name one model and fold none together.
             EXPECT_EQ(s.activityModelCount, 1);
             EXPECT_EQ(s.configuration.refreshIntervalMinutes, stateBounds::leastRefreshIntervalMinutes);
             EXPECT_EQ(s.configuration.keyExpiryWarningDaysOverride, stateBounds::leastKeyExpiryWarningDays);
             EXPECT_EQ(s.providerSnapshots.at(0).insights->medianTurnLatencyMs, 0);
             EXPECT_EQ(s.providerSnapshots.at(0).insights->averageThinkingMs, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PrivateDbusBus bus;
        ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
        const ProgramHome home{bus};
        Json edited = thousandKeysKept();
        c.edit(edited);
        const QByteArray written = QByteArray::fromStdString(edited.dump(2));
        const QString folder = home.stateFolder();
        const QString path = home.statePath();
        ASSERT_TRUE(home.placeState(written));

        QProcess program;
        home.start(program, {}, QProcess::SeparateChannels);
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitUntilLaunched(bus, program));
        // The start's first save.
        const QDeadlineTimer deadline{20000};
        while (!deadline.hasExpired() && contentOf(path) == written) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_NE(contentOf(path), written);
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitCode(), 0);

        EXPECT_EQ(QDir{folder}.entryList({QStringLiteral("state.recovered-*")}, QDir::Files), QStringList{});
        const QByteArray saved = contentOf(path);
        EXPECT_EQ(countsBelowZero(saved), 0);
        // Read strictly, as no lenient reading: every count whole and in range.
        PersistedMonitorState kept;
        ASSERT_NO_THROW(kept = json::decode<PersistedMonitorState>(json::parse(saved.toStdString())));
        EXPECT_FALSE(stateFile::load(path).wasHeldToBounds);
        EXPECT_EQ(kept.configuration.hasCompletedOnboardingOverride, true);
        EXPECT_EQ(kept.apiKeys.size(), 1000U);
        ASSERT_TRUE(kept.apiKeyTotals);
        ASSERT_EQ(kept.activityItems.size(), 3U);
        EXPECT_EQ(kept.activityItems[0].usage, 3.5);
        c.expect(kept);
    }
}

// A stop by signal in the thick of the start's saves (the state rewritten at
// once, then what the first look at the keyring and the tools changes), at
// moments spread over them: the program ends every time, and the file it
// leaves is whole and holds the keys it kept.
TEST(Program, ASignalAmidTheStartsSavesEndsTheProgramWithTheFileWhole)
{
    test::PrivateDbusBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
    Json edited = thousandKeysKept();
    // Held to zero on load, so the start writes the state again at once.
    edited["apiKeyTotals"]["disabledKeyCount"] = -3;
    for (const int afterMs : {0, 0, 5, 10, 20, 40, 80, 160, 320}) {
        SCOPED_TRACE(afterMs);
        const ProgramHome home{bus};
        const QString folder = home.stateFolder();
        const QString path = home.statePath();
        ASSERT_TRUE(home.placeState(QByteArray::fromStdString(edited.dump(2))));

        QProcess program;
        home.start(program, {}, QProcess::SeparateChannels);
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitUntilLaunched(bus, program));
        QThread::msleep(static_cast<unsigned long>(afterMs));
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
        ASSERT_TRUE(program.waitForFinished(20000)) << "the program did not end after SIGTERM";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);

        EXPECT_EQ(QDir{folder}.entryList({QStringLiteral("state.*")}, QDir::Files),
                  QStringList{QStringLiteral("state.json")});
        const auto kept = json::decode<PersistedMonitorState>(json::parse(contentOf(path).toStdString()));
        EXPECT_EQ(kept.apiKeys.size(), 1000U);
    }
}

// Another login's environment, `sudo -E` or a container sharing the home
// start with a runtime folder of their own, where they cannot meet the
// running program; the data folder is where they meet.
TEST(Program, AStartWithAnotherRuntimeFolderLeavesTheRunningOnesDataAlone)
{
    test::PrivateDbusBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
    ProgramHome home{bus};
    QProcess first;
    home.start(first, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(waitUntilLaunched(bus, first));
    // The running program's save in flight.
    ASSERT_TRUE(QDir{}.mkpath(home.path(QStringLiteral("data/Tallyglass"))));
    const QString pending = home.path(QStringLiteral("data/Tallyglass/state.json.tallyglass-pending-0000000000001"));
    ASSERT_TRUE(writeFile(pending, "{}"));

    const QString otherRuntime = home.path(QStringLiteral("other-run"));
    ASSERT_TRUE(QDir{}.mkpath(otherRuntime));
    home.set(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime);
    QProcess second;
    home.start(second, {}, QProcess::SeparateChannels);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains(
        QFile::encodeName(home.path(QStringLiteral("data/Tallyglass"))) + " is in use by another Tallyglass"));
    EXPECT_TRUE(QFileInfo::exists(pending));

    EXPECT_EQ(first.state(), QProcess::Running);
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGTERM), 0);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
}

// The names in `folder`, hidden ones too, with each file's bytes.
std::map<QString, QByteArray> contentsOf(const QString& folder)
{
    std::map<QString, QByteArray> contents;
    const QDir dir{folder};
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFile file{dir.filePath(name)};
        contents[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray{};
    }
    return contents;
}

// A data folder on a read-only file system, or in a home that is one: the
// program runs on what is there, with no writer's lock to take, and writes
// nothing, not even to clear a pending save.
TEST(Program, AReadOnlyDataFolderRunsWithoutSavingAndLeavesTheFolderAlone)
{
    struct Case {
        const char* name;
        // Below data/: the folder made read-only, and whether the data folder is in it.
        QString readOnly;
        bool withData;
    };
    for (const auto& [name, readOnly, withData] :
         std::vector<Case>{{"the data folder", QStringLiteral("Tallyglass"), true},
                           {"the home of a data folder not made yet", QString{}, false}}) {
        SCOPED_TRACE(name);
        test::PrivateDbusBus bus;
        ASSERT_TRUE(bus.isRunning()) << bus.errorText().toStdString();
        const ProgramHome home{bus};
        const QString data = home.stateFolder();
        if (withData) {
            PersistedMonitorState state;
            state.configuration.selectedCurrencyRawValue = "gbp";
            ASSERT_TRUE(home.placeState(stateFile::encode(state)));
            ASSERT_TRUE(
                writeFile(QDir{data}.filePath(QStringLiteral("state.json.tallyglass-pending-0000000000001")), "{}"));
        }
        const QString folder = QDir{home.path(QStringLiteral("data"))}.filePath(readOnly);
        const auto before = contentsOf(folder);
        const apptest::ReadOnlyFolder mount{folder};
        if (!mount.isReadOnly()) {
            GTEST_SKIP() << "this machine does not let the test mount a folder read-only";
        }

        QProcess program;
        home.start(program, {}, QProcess::SeparateChannels);
        ASSERT_TRUE(program.waitForStarted(10000));
        QByteArray said;
        ASSERT_TRUE(waitForErrorOutput(program, "is read-only (Read-only file system)", said)) << said.toStdString();
        EXPECT_TRUE(said.contains(QFile::encodeName(data)));
        ASSERT_TRUE(waitUntilLaunched(bus, program));
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(contentsOf(folder), before);
        EXPECT_EQ(QFileInfo::exists(data), withData);
    }
}

using Windows = std::vector<test::XClient::Window>;

// Lets the loop run until the windows on `x` meet `condition`, or the program ended.
bool waitForWindows(const QProcess& program, const test::XClient& x,
                    const std::function<bool(const Windows&)>& condition)
{
    const QDeadlineTimer deadline{20000};
    while (!deadline.hasExpired() && program.state() != QProcess::NotRunning) {
        if (condition(x.mappedWindows())) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

std::optional<test::XClient::Window> windowNamed(const Windows& windows, const QString& prefix)
{
    for (const auto& window : windows) {
        if (window.name.startsWith(prefix)) {
            return window;
        }
    }
    return std::nullopt;
}

const QString dashboardName = QStringLiteral("Overview");
// The notice's title is the program's name alone.
const QString noticeName = QStringLiteral("Tallyglass");

bool showsDashboard(const Windows& windows)
{
    return windowNamed(windows, dashboardName).has_value();
}

bool showsNotice(const Windows& windows)
{
    return std::any_of(windows.begin(), windows.end(), [](const auto& window) { return window.name == noticeName; });
}

// The panel is a popup of its own width.
bool showsPanel(const Windows& windows)
{
    return std::any_of(windows.begin(), windows.end(),
                       [](const auto& window) { return window.overrideRedirect && window.width == 364; });
}

// Starts the program again, as the application list does, and waits until it handed over.
bool startAgain(const ProgramHome& home)
{
    QProcess again;
    home.start(again, {});
    return again.waitForFinished(20000) && again.exitStatus() == QProcess::NormalExit && again.exitCode() == 0;
}

// An X server with no window manager and a private bus: a desktop of the
// test's own, for starts that open windows.
class ProgramOnADesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::XvfbServer::isInstalled()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        m_server.emplace();
        ASSERT_TRUE(m_server->isRunning()) << m_server->errorText().toStdString();
        m_x.emplace(m_server->display());
        ASSERT_TRUE(m_x->isConnected());
        m_bus.emplace();
        ASSERT_TRUE(m_bus->isRunning()) << m_bus->errorText().toStdString();
    }

    [[nodiscard]] const test::XvfbServer& server() const { return *m_server; }
    [[nodiscard]] test::XClient& x() { return *m_x; }
    [[nodiscard]] const test::PrivateDbusBus& bus() const { return *m_bus; }

private:
    std::optional<test::XvfbServer> m_server;
    std::optional<test::XClient> m_x;
    std::optional<test::PrivateDbusBus> m_bus;
};

// A desktop with neither a StatusNotifierWatcher nor an XEmbed tray: GNOME
// without the AppIndicator extension. An X server with no window manager and
// a bus with no watcher stand for it.
TEST_F(ProgramOnADesktop, WithoutATrayTheDashboardIsTheWayIn)
{
    ProgramHome home{bus()};
    home.set(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    home.set(QStringLiteral("DISPLAY"), server().display());
    // Set up already, so that no setup sheet stands in front of the notice.
    PersistedMonitorState state;
    state.configuration.hasCompletedOnboardingOverride = true;
    ASSERT_TRUE(home.placeState(stateFile::encode(state)));

    QProcess program;
    home.start(program, {}, QProcess::SeparateChannels);
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray said;
    ASSERT_TRUE(waitForErrorOutput(program, launchedWithoutTray, said)) << said.toStdString();
    EXPECT_TRUE(said.contains("AppIndicator"));
    // The dashboard, with the notice that says why.
    ASSERT_TRUE(waitForWindows(program, x(),
                               [](const Windows& windows) { return showsDashboard(windows) && showsNotice(windows); }));
    // Closed as with the window manager's button; the notice first, as the
    // window it stands over takes no close before.
    const auto closeOf = [this](const QProcess& running, const QString& prefix) {
        const auto window = windowNamed(x().mappedWindows(), prefix);
        ASSERT_TRUE(window.has_value());
        x().close(window->id);
        ASSERT_TRUE(waitForWindows(running, x(), [&](const Windows& windows) { return !windowNamed(windows, prefix); }));
    };
    const auto close = [&](const QString& prefix) { closeOf(program, prefix); };
    close(noticeName);
    close(dashboardName);

    // Started again from the application list: the dashboard comes back.
    ASSERT_TRUE(startAgain(home));
    ASSERT_TRUE(waitForWindows(program, x(), showsDashboard));
    close(dashboardName);

    // A tray starts: the icon docks in it, and a start opens the panel at it.
    ASSERT_TRUE(x().startTray());
    ASSERT_TRUE(waitForWindows(program, x(), [&](const Windows&) { return x().dockRequests() > 0; }));
    ASSERT_TRUE(startAgain(home));
    ASSERT_TRUE(waitForWindows(program, x(), showsPanel));
    EXPECT_FALSE(showsDashboard(x().mappedWindows()));

    // The tray quits: the dashboard is the way in again, and nothing is said twice.
    x().stopTray();
    ASSERT_TRUE(waitForWindows(program, x(), showsDashboard));
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    said += program.readAllStandardError();
    EXPECT_EQ(said.count(launchedWithoutTray), 1);

    // Started at the next login, still without a tray: the error output says
    // why the window opens at every start, the notice only until it was
    // shown, and once more since a tray showed the item.
    for (const bool notice : {true, false}) {
        SCOPED_TRACE(notice ? "after a tray was seen" : "after the notice was shown");
        QProcess next;
        home.start(next, {}, QProcess::SeparateChannels);
        ASSERT_TRUE(next.waitForStarted(10000));
        QByteArray nextSaid;
        ASSERT_TRUE(waitForErrorOutput(next, launchedWithoutTray, nextSaid)) << nextSaid.toStdString();
        ASSERT_TRUE(waitForWindows(next, x(), [&](const Windows& windows) {
            return showsDashboard(windows) && (!notice || showsNotice(windows));
        }));
        if (notice) {
            closeOf(next, noticeName);
        }
        // A notice would stand over the dashboard before this close reaches it.
        closeOf(next, dashboardName);
        EXPECT_FALSE(showsNotice(x().mappedWindows()));
        ASSERT_EQ(::kill(static_cast<pid_t>(next.processId()), SIGTERM), 0);
        ASSERT_TRUE(next.waitForFinished(20000));
        EXPECT_EQ(next.exitCode(), 0);
    }
}

// Started from the application list, a start that must end has no terminal
// to say why on: on a desktop it says so in a dialog too, and ends once the
// person closed it.
// With a tray, the panel open and the dashboard shown, a stop by signal ends
// the program: no window it holds open (the dashboard, which hides rather
// than closes, and the tray's icon window) turns the stop down.
TEST_F(ProgramOnADesktop, WithATrayAndThePanelOpenASignalEndsTheProgram)
{
    ASSERT_TRUE(x().startTray());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ProgramHome home{bus()};
        home.set(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        home.set(QStringLiteral("DISPLAY"), server().display());
        PersistedMonitorState state;
        state.configuration.hasCompletedOnboardingOverride = true;
        ASSERT_TRUE(home.placeState(stateFile::encode(state)));
        const int docked = x().dockRequests();

        QProcess program;
        home.start(program, {QStringLiteral("--show-dashboard")}, QProcess::SeparateChannels);
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitForWindows(program, x(), [&](const Windows& windows) {
            return x().dockRequests() > docked && showsDashboard(windows);
        }));
        ASSERT_TRUE(startAgain(home));
        ASSERT_TRUE(waitForWindows(program, x(), showsPanel));

        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
        ASSERT_TRUE(program.waitForFinished(10000)) << "the program did not end after SIGTERM";
        EXPECT_EQ(program.exitCode(), 0);
    }
}

TEST_F(ProgramOnADesktop, AStartThatMustEndSaysWhyInADialog)
{
    ProgramHome home{bus()};
    QProcess first;
    home.start(first, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(waitUntilLaunched(bus(), first));

    // A start from another session's environment finds the data in use.
    home.set(QStringLiteral("XDG_RUNTIME_DIR"), home.path(QStringLiteral("other-run")));
    ASSERT_TRUE(QDir{}.mkpath(home.path(QStringLiteral("other-run"))));
    home.set(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    home.set(QStringLiteral("DISPLAY"), server().display());
    QProcess second;
    home.start(second, {}, QProcess::SeparateChannels);
    ASSERT_TRUE(second.waitForStarted(10000));
    QByteArray said;
    ASSERT_TRUE(waitForErrorOutput(second, "is in use by another Tallyglass", said)) << said.toStdString();
    // The dialog's title is the program's name alone.
    const auto dialog = [](const Windows& windows) { return windowNamed(windows, QStringLiteral("Tallyglass")); };
    ASSERT_TRUE(waitForWindows(second, x(), [&](const Windows& windows) { return dialog(windows).has_value(); }));
    EXPECT_EQ(second.state(), QProcess::Running);
    const auto shown = dialog(x().mappedWindows());
    ASSERT_TRUE(shown.has_value());
    x().close(shown->id);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);

    EXPECT_EQ(first.state(), QProcess::Running);
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGTERM), 0);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
}  // namespace tallyglass
