/*
 * Checks the command line parser in two ways. A table compares its result for given arguments with
 * the expected action, dashboard flag and message. Then real QApplication objects are made from
 * the Qt options the parser passes over, to show that Qt takes the same words out and leaves the
 * program's own. Those runs go through a child work function whose exit status says which side
 * disagreed, and the options of the X11 plugin get a virtual X server first.
 */
#include "app/shell/CommandLine.hpp"

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QApplication>

#include "app/shell/XDisplay.hpp"
#include "support/ChildProcess.hpp"

namespace tallyglass {

// How a failed expectation shows a parse.
void PrintTo(const CommandLine& commandLine, std::ostream* out)
{
    // Indexed by the numeric value of the action, so the names must stay in the order of the
    // enumerators; an action added without a name here would read past the end.
    const char* actions[] = {"run", "showHelp", "showVersion", "refuse"};
    *out << actions[static_cast<int>(commandLine.action)] << (commandLine.showDashboard ? " the dashboard" : "")
         << (commandLine.problem.empty() ? "" : ": ") << commandLine.problem;
}

namespace {

CommandLine parsed(const std::vector<std::string>& arguments)
{
    // The parser is given the program name first, as main() is. The pointers borrow from the
    // strings in arguments, which outlive the call.
    std::vector<const char*> argv{"tallyglass"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    return CommandLine::parse(argv);
}

CommandLine running(bool showDashboard)
{
    return CommandLine{CommandLine::Action::run, showDashboard, {}};
}

// The dashboard flag is false here, so "--show-dashboard --version" is expected to drop the
// request for the dashboard along with running.
CommandLine ending(CommandLine::Action action)
{
    return CommandLine{action, false, {}};
}

CommandLine refusing(std::string problem)
{
    return CommandLine{CommandLine::Action::refuse, false, std::move(problem)};
}

TEST(CommandLine, ReadsItsOwnOptionsPassesOverQtsAndRefusesTheRest)
{
    using Action = CommandLine::Action;
    struct Case {
        std::vector<std::string> arguments;
        CommandLine expected;
    };
    // Help wins over version in either case where both could apply, and a refusal wins over both.
    // An option with a value swallows the next word unseen: in "-qwindowtitle --bogus -name
    // --help" the words --bogus and --help are values, so nothing is left to refuse or to show.
    // With -style last there is no next word, which is a refusal of its own.
    const Case cases[] = {
        {{}, running(false)},
        {{"--show-dashboard"}, running(true)},
        {{"--show-dashboard", "--show-dashboard"}, running(true)},
        {{"--help"}, ending(Action::showHelp)},
        {{"-h"}, ending(Action::showHelp)},
        {{"--version"}, ending(Action::showVersion)},
        {{"-v"}, ending(Action::showVersion)},
        {{"--version", "--help"}, ending(Action::showHelp)},
        {{"--show-dashboard", "--version"}, ending(Action::showVersion)},
        // Qt's own, with one dash or two and their values, whatever those look like.
        {{"-platform", "offscreen", "--version"}, ending(Action::showVersion)},
        {{"--platform", "offscreen", "--show-dashboard"}, running(true)},
        {{"-style", "Fusion", "-style=Fusion", "-stylesheet", "a.qss", "-reverse", "-display", ":1"}, running(false)},
        {{"-qwindowtitle", "--bogus", "-name", "--help"}, running(false)},
        {{"-platform", "xcb", "--"}, running(false)},
        // Anything else is refused, the first problem met, whatever else was asked.
        {{"--bogus"}, refusing("unknown option '--bogus'")},
        {{"--help", "--bogus"}, refusing("unknown option '--bogus'")},
        {{"--show-dashboard", "-x", "--bogus"}, refusing("unknown option '-x'")},
        {{"--show-dashboard=yes"}, refusing("unknown option '--show-dashboard=yes'")},
        {{"-help"}, refusing("unknown option '-help'")},
        {{"--VERSION"}, refusing("unknown option '--VERSION'")},
        {{"---platform", "offscreen"}, refusing("unknown option '---platform'")},
        {{"dashboard"}, refusing("unexpected argument 'dashboard'")},
        {{"-"}, refusing("unexpected argument '-'")},
        {{""}, refusing("unexpected argument ''")},
        {{"--", "--show-dashboard"}, refusing("unexpected argument '--show-dashboard'")},
        {{"--version", "-style"}, refusing("option '-style' needs a value")},
    };
    for (const Case& c : cases) {
        std::ostringstream name;
        for (const std::string& argument : c.arguments) {
            name << " [" << argument << "]";
        }
        // The brackets make an empty argument visible, as [], and keep it apart from no arguments
        // at all.
        SCOPED_TRACE(name.str());
        EXPECT_EQ(parsed(c.arguments), c.expected);
    }
}

TEST(CommandLine, SaysWhatItTakesAndWhatItIs)
{
    const std::string help = helpText();
    EXPECT_TRUE(help.starts_with("Usage: tallyglass [options]\n"));
    for (const char* option : {"--show-dashboard", "-h, --help", "-v, --version", "-platform"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(versionText("1.4.0"), "Tallyglass 1.4.0\n");
    EXPECT_EQ(errorText("unknown option '--bogus'"),
              "tallyglass: unknown option '--bogus'\nTry 'tallyglass --help' for the options it takes.\n");
}

// Qt's options as the parser passes them over: what Qt must take out of the
// command line when the application is made, so that nothing but ours is left.
const std::vector<std::vector<std::string>> qtOptions{
    {"-platform", "offscreen"},
    {"--platform", "offscreen"},
    {"-platformtheme", "none"},
    {"-platformpluginpath", "/nonexistent"},
    {"-plugin", "none"},
    {"-qwindowgeometry", "200x100"},
    {"-qwindowtitle", "Title"},
    {"-qwindowicon", "/nonexistent.png"},
    {"-session", "1"},
    {"-style", "Fusion"},
    {"--style", "Fusion"},
    {"-style=Fusion"},
    {"--style=Fusion"},
    {"-stylesheet", "/nonexistent.qss"},
    {"-stylesheet=/nonexistent.qss"},
    {"-reverse"},
    {"--reverse"},
    {"-widgetcount"},
    {"-testability"},
    {"-qdebug"},
    {"-qdevel"},
    {"-qmljsdebugger", "port:0"},
    {"-qmljsdebugger=port:0"},
};
// Those of the X11 platform plugin, which takes them only when it runs.
const std::vector<std::vector<std::string>> x11Options{
    {"-geometry", "200x100"},
    {"-title", "Title"},
    {"-icon", "/nonexistent.png"},
    {"-name", "tallyglass"},
    {"-visual", "0x21"},
    {"-nograb"},
    {"-dograb"},
    {"-display", "@display"},
    {"--display", "@display"},
};

// Makes the application from "tallyglass", the arguments (separated by new
// lines, "@display" standing for $DISPLAY) and "--show-dashboard": 0 when the
// parser and Qt agree that only "--show-dashboard" is left for the program,
// 1 when the parser does not read it so, 2 when Qt left something else.
int makeApplication(const std::string& joined)
{
    // Owns the characters that argv points to, so it must be complete before the pointers are
    // taken and must outlive the application.
    std::vector<std::string> arguments{"tallyglass"};
    std::istringstream lines{joined};
    for (std::string line; std::getline(lines, line);) {
        // Read when the work runs, so the value is that of the display set for the test and need
        // not be known when the option tables are built.
        arguments.push_back(line == "@display" ? qEnvironmentVariable("DISPLAY").toStdString() : line);
    }
    arguments.emplace_back("--show-dashboard");
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    // Parsed before the application exists, because QApplication removes the options it takes from
    // argv.
    if (CommandLine::parse(std::vector<const char*>{argv.begin(), argv.end()}) != running(true)) {
        return 1;
    }
    // The closing null is added after the parse, which must not see it, and is left out of argc.
    // For "-platform offscreen" argv holds tallyglass, the two words, --show-dashboard and the
    // null: 5 entries, argc 4.
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;
    // Qt keeps a reference to argc and uses argv for as long as the application lives, so both are
    // locals declared before it.
    const QApplication application{argc, argv.data()};
    return QApplication::arguments().mid(1) == QStringList{QStringLiteral("--show-dashboard")} ? 0 : 2;
}

const test::ChildWork applicationFromArguments{"applicationFromArguments", makeApplication};

// Runs the child work once per option, since an application object takes its options when it is
// made. The words are joined by line breaks, as makeApplication() splits them: {"-platform",
// "offscreen"} becomes two lines. A word containing a line break would therefore arrive as two.
void expectQtTakes(const std::vector<std::vector<std::string>>& options)
{
    for (const auto& option : options) {
        std::string joined;
        for (const std::string& part : option) {
            joined += (joined.empty() ? "" : "\n") + part;
        }
        SCOPED_TRACE(joined);
        const std::optional<int> status = applicationFromArguments.run(joined);
        ASSERT_TRUE(status.has_value());
        // A child ended by a signal has no exit code to read, so this must hold before WEXITSTATUS
        // is used; the raw status is printed instead.
        ASSERT_TRUE(WIFEXITED(*status)) << *status;
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
}

TEST(CommandLine, QtTakesEveryOptionThatIsPassedOver)
{
    expectQtTakes(qtOptions);
}

// Sets an environment variable for the programs started while it lives.
class ScopedVariable {
public:
    // The old value is read in the initialiser list, before the body overwrites it.
    ScopedVariable(const char* name, const QByteArray& value) : m_name(name), m_before(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        // A null array means the variable was not set, which differs from set but empty; putting
        // back an empty value would leave it defined.
        if (m_before.isNull()) {
            qunsetenv(m_name);
        } else {
            qputenv(m_name, m_before);
        }
    }
    // A copy would restore the old value a second time, perhaps over a later change.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Kept as a pointer, not copied, so the name must outlive the object, as a string literal
    // does.
    const char* m_name;
    QByteArray m_before;
};

TEST(CommandLine, TheX11PluginTakesItsOptionsOnAnXServer)
{
    if (!test::XvfbServer::isInstalled()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    const test::XvfbServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    // Both variables are declared after the server and so are restored before it stops.
    const ScopedVariable platform{"QT_QPA_PLATFORM", "xcb"};
    const ScopedVariable display{"DISPLAY", server.display().toLocal8Bit()};
    expectQtTakes(x11Options);
}

}  // namespace
}  // namespace tallyglass
