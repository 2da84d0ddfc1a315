#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tallyglass {

// What a start was asked on its command line. Read before anything else
// happens, and without Qt, so that --help, --version and a mistyped option
// are answered without a display and start nothing.
struct CommandLine {
    enum class Action {
        // Start, or hand over to the Tallyglass that runs.
        run,
        // Print helpText() on the standard output and end with status 0.
        showHelp,
        // Print versionText() on the standard output and end with status 0.
        showVersion,
        // Print errorText() on the error output and end with status 2.
        refuse,
    };

    Action action = Action::run;
    // run: open the dashboard window at start, or in the Tallyglass already
    // running.
    bool showDashboard = false;
    // refuse: what is wrong, in one sentence without the program's name.
    std::string problem;

    // Reads `arguments` as main() gets them, the program first. Qt's own
    // options (-platform, -style, -display and the rest, with one dash or
    // two) are passed over with their values: Qt takes them when the
    // application is made. Anything else that is not ours is refused, the
    // first one met: an option this program does not know, an argument where
    // none is taken, or a Qt option missing its value.
    [[nodiscard]] static CommandLine parse(std::span<const char* const> arguments);

    friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

// "Usage: tallyglass [options]" and the options, one to a line.
[[nodiscard]] std::string helpText();

// "Tallyglass " and `version`, ending in a new line.
[[nodiscard]] std::string versionText(std::string_view version);

// "tallyglass: ", the problem, and where to look for the right options.
[[nodiscard]] std::string errorText(std::string_view problem);

}  // namespace tallyglass
