#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/model/Dates.hpp"
#include "core/providers/ProviderCommandRunner.hpp"
#include "core/providers/ProviderModels.hpp"
#include "core/providers/ProviderUsageSnapshot.hpp"

namespace tallyglass {

// How the store reaches the local scan. Both operations block the calling
// thread until the result is ready and never fail.
class ProviderUsageScanning {
public:
    virtual ~ProviderUsageScanning() = default;

    // One entry for each of the four providers.
    [[nodiscard]] virtual std::map<LLMProviderKind, ProviderDetectionResult>
    detectProviders(std::stop_token stop) const = 0;
    [[nodiscard]] virtual ProviderUsageSnapshot scanProvider(LLMProviderKind provider, Instant now,
                                                             std::stop_token stop) const = 0;
};

using ScannerEnvironment = std::map<std::string, std::string>;

struct ProviderReaderCaches;

// Finds the AI coding tools installed for the user and reads their usage.
// Immutable once built; every call looks again. Copies share the log readers'
// per-file caches, which spare only the re-reading of logs that did not change.
class LocalProviderScanner final : public ProviderUsageScanning {
public:
    struct Options {
        std::filesystem::path homeDirectory;
        // Folders searched, in order, for application bundles by name.
        std::vector<std::filesystem::path> applicationsDirectories;
        // Absent: defaultBinarySearchPaths of the home and environment.
        std::optional<std::vector<std::filesystem::path>> binarySearchPaths;
        std::shared_ptr<const ProviderCommandRunning> commandRunner;
        // The process environment, or a stand-in for tests.
        ScannerEnvironment environment;
        // The current user's real home; environment keys other than PATH are
        // read only when `homeDirectory` is this folder.
        std::filesystem::path systemHomeDirectory;
    };

    explicit LocalProviderScanner(Options options);

    // Options for the current user: the real home, the process environment, a
    // ProcessCommandRunner.
    [[nodiscard]] static Options systemOptions(std::vector<std::filesystem::path> applicationsDirectories);
    [[nodiscard]] static ScannerEnvironment processEnvironment();
    [[nodiscard]] static std::filesystem::path currentUserHome();

    // Fixed tool folders under the home, node version folders (nvm, then fnm,
    // newest name first), then the absolute entries of PATH not yet listed.
    [[nodiscard]] static std::vector<std::filesystem::path>
    defaultBinarySearchPaths(const std::filesystem::path& homeDirectory, const ScannerEnvironment& environment);

    // The work runs on a thread of its own at low priority. A refresh never
    // cuts it short: its caller still gets the full result. `stop` is asked
    // only when the program ends; a scan then stops the tool it runs and
    // reads no further file, and ends with CancellationError.
    [[nodiscard]] std::map<LLMProviderKind, ProviderDetectionResult>
    detectProviders(std::stop_token stop) const override;
    [[nodiscard]] ProviderUsageSnapshot scanProvider(LLMProviderKind provider, Instant now,
                                                     std::stop_token stop) const override;

    // The same work on the calling thread.
    [[nodiscard]] ProviderDetectionResult detect(LLMProviderKind provider) const;
    [[nodiscard]] ProviderUsageSnapshot scanProviderNow(LLMProviderKind provider, Instant now,
                                                        std::stop_token stop = {}) const;
    [[nodiscard]] ProviderUsageSnapshot scanDeepSeek(const ProviderDetectionResult& detection, Instant now) const;

    [[nodiscard]] const std::filesystem::path& homeDirectory() const { return m_homeDirectory; }
    [[nodiscard]] const std::vector<std::filesystem::path>& applicationsDirectories() const
    {
        return m_applicationsDirectories;
    }
    [[nodiscard]] const std::vector<std::filesystem::path>& binarySearchPaths() const { return m_binarySearchPaths; }
    [[nodiscard]] const ProviderCommandRunning& commandRunner() const { return *m_commandRunner; }
    [[nodiscard]] bool usesSystemHome() const { return m_usesSystemHome; }
    [[nodiscard]] ProviderReaderCaches& readerCaches() const { return *m_readerCaches; }

    [[nodiscard]] std::optional<std::filesystem::path> findExecutable(std::string_view name) const;
    [[nodiscard]] bool hasExecutable(std::string_view name) const { return findExecutable(name).has_value(); }
    [[nodiscard]] bool hasApplication(std::string_view name) const;
    // $CODEX_HOME/sessions when set (real home only), else ~/.codex/sessions.
    [[nodiscard]] std::filesystem::path codexSessionsDirectory() const;

private:
    [[nodiscard]] std::optional<std::string> environmentValue(const std::string& key) const;

    std::filesystem::path m_homeDirectory;
    std::vector<std::filesystem::path> m_applicationsDirectories;
    std::vector<std::filesystem::path> m_binarySearchPaths;
    std::shared_ptr<const ProviderCommandRunning> m_commandRunner;
    ScannerEnvironment m_environment;
    bool m_usesSystemHome = false;
    std::shared_ptr<ProviderReaderCaches> m_readerCaches;
};

}  // namespace tallyglass
