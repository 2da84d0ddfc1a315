/*
 * Sorts a start's arguments in one pass into the program's own switches, Qt's options, which are
 * stepped over, and everything else, which ends the pass with a refusal. Help and version are only
 * noted on the way, so a wrong argument after them still wins. The result is a plain value whose
 * action says which of the text functions at the end applies; nothing here prints or exits.
 */
#include "app/shell/CommandLine.hpp"

#include <algorithm>
#include <array>

namespace tallyglass {

namespace {

// The options QApplication's constructor takes out of the command line, with
// or without a value to follow; Qt reads "--name" as "-name". Those of Qt's
// core, GUI and widgets modules:
constexpr std::array<std::string_view, 14> qtOptionsWithValue{"-platform",        "-platformpluginpath",
                                                              "-platformtheme",   "-plugin",
                                                              "-qwindowgeometry", "-geometry",
                                                              "-qwindowtitle",    "-title",
                                                              "-qwindowicon",     "-icon",
                                                              "-session",         "-style",
                                                              "-stylesheet",      "-qmljsdebugger"};
// These carry their value in the same argument, as in "-style=fusion", so they are matched by
// prefix and use up one argument, not two.
constexpr std::array<std::string_view, 3> qtOptionsWithJoinedValue{"-style=", "-stylesheet=", "-qmljsdebugger="};
constexpr std::array<std::string_view, 5> qtFlags{"-reverse", "-testability", "-widgetcount", "-qdebug", "-qdevel"};
// and those of its X11 platform plugin.
constexpr std::array<std::string_view, 3> x11OptionsWithValue{"-display", "-name", "-visual"};
constexpr std::array<std::string_view, 2> x11Flags{"-nograb", "-dograb"};

template <std::size_t N> bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Starts from a fresh value, so a --show-dashboard met before the problem is dropped.
CommandLine refused(std::string problem)
{
    CommandLine commandLine;
    commandLine.action = CommandLine::Action::refuse;
    commandLine.problem = std::move(problem);
    return commandLine;
}

std::string quoted(std::string_view text)
{
    return "'" + std::string{text} + "'";
}

}  // namespace

CommandLine CommandLine::parse(std::span<const char* const> arguments)
{
    CommandLine commandLine;
    bool help = false;
    bool version = false;
    // Entry 0 is the program itself; an empty list never enters the loop and gives a plain run.
    for (std::size_t at = 1; at < arguments.size(); ++at) {
        // A null entry is read as empty text and so refused below as an unexpected argument.
        const std::string_view argument = arguments[at] != nullptr ? arguments[at] : "";
        if (argument == "--show-dashboard") {
            commandLine.showDashboard = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            help = true;
            continue;
        }
        if (argument == "--version" || argument == "-v") {
            version = true;
            continue;
        }
        // A closing "--" is accepted when nothing follows it, since this program takes no
        // arguments that it could introduce.
        if (argument == "--") {
            if (at + 1 < arguments.size() && arguments[at + 1] != nullptr) {
                return refused("unexpected argument " + quoted(arguments[at + 1]));
            }
            break;
        }
        // Empty text and a lone "-" count as arguments, not options. The length is tested first
        // because front() needs at least one character.
        if (argument.size() < 2 || argument.front() != '-') {
            return refused("unexpected argument " + quoted(argument));
        }
        // Drops one dash, so "--style" is looked up as "-style". The program's own switches were
        // compared in full above, which is why "-help" ends as an unknown option.
        const std::string_view name = argument.starts_with("--") ? argument.substr(1) : argument;
        if (isOneOf(name, qtFlags) || isOneOf(name, x11Flags) ||
            std::any_of(qtOptionsWithJoinedValue.begin(), qtOptionsWithJoinedValue.end(),
                        [name](std::string_view prefix) { return name.starts_with(prefix); })) {
            continue;
        }
        if (isOneOf(name, qtOptionsWithValue) || isOneOf(name, x11OptionsWithValue)) {
            // Qt leaves such an option without its value in place, where it
            // would mean nothing.
            if (at + 1 >= arguments.size()) {
                return refused("option " + quoted(argument) + " needs a value");
            }
            // Steps over the value unread: in "-title --help" the second word is the title, and no
            // help is shown.
            ++at;
            continue;
        }
        return refused("unknown option " + quoted(argument));
    }
    // Decided only after the whole line was read. Help wins when both were given, and the
    // dashboard request is dropped.
    if (help || version) {
        return CommandLine{help ? Action::showHelp : Action::showVersion, false, {}};
    }
    return commandLine;
}

std::string helpText()
{
    return "Usage: tallyglass [options]\n"
           "Watches your AI usage, spend and limits from the tray. Started again while it\n"
           "runs, Tallyglass hands over to the one that runs and ends.\n"
           "\n"
           "Options:\n"
           "  --show-dashboard  Open the dashboard window at start, or in the Tallyglass\n"
           "                    that runs.\n"
           "  -h, --help        Show this help and end.\n"
           "  -v, --version     Show the version and end.\n"
           "\n"
           "Qt's own options, such as -platform, -style and -display, are taken as well.\n";
}

std::string versionText(std::string_view version)
{
    return "Tallyglass " + std::string{version} + "\n";
}

std::string errorText(std::string_view problem)
{
    return "tallyglass: " + std::string{problem} + "\nTry 'tallyglass --help' for the options it takes.\n";
}

}  // namespace tallyglass
