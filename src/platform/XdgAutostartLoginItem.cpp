/*
 * Keeps launch at login as a desktop entry file: writes it, deletes it, and judges from its
 * contents whether a session would start the program. The path is worked out on each call and
 * nothing is cached, so status() sees edits made by the user or by other tools. What
 * registerItem() writes through desktopExecValue() is read back through readDesktopEntry() and
 * desktopExecProgram(), so a change to the escaping must be made in both directions. Failures to
 * write or delete surface as LoginItemError, while status() answers with a value.
 */
#include "platform/XdgAutostartLoginItem.hpp"

#include <stdexcept>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>

#include "store/AtomicFile.hpp"

namespace tallyglass {

namespace {

const QString desktopEntryGroup = QStringLiteral("Desktop Entry");

// Characters that keep their meaning inside a quoted Exec argument unless escaped.
bool needsQuotedEscape(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\');
}

// The string-value escapes: \s \n \t \r \\.
QString unescapeString(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Taking the next character here keeps pairs together: two backslashes followed by n
        // become one backslash and n, not a newline.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            // An unknown escape keeps both characters, so the quoting escapes such as \" survive
            // for desktopExecProgram() to handle.
            out += c;
            out += next;
        }
    }
    return out;
}

QString escapeString(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The keys of the first [Desktop Entry] group, unescaped; absent when there is none.
std::optional<QHash<QString, QString>> readDesktopEntry(const QByteArray& contents)
{
    QHash<QString, QString> keys;
    bool inEntry = false;
    bool seenEntry = false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Any group header after the entry ends the search, even a second [Desktop Entry].
            if (seenEntry) {
                break;
            }
            inEntry = line.mid(1, line.size() - 2) == desktopEntryGroup;
            seenEntry = inEntry;
            continue;
        }
        const auto equals = line.indexOf(QLatin1Char('='));
        // Skips lines in other groups, lines without an equals sign and lines with an empty key.
        if (!inEntry || equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        // The first of duplicate keys wins.
        if (!keys.contains(key)) {
            keys.insert(key, unescapeString(line.mid(equals + 1).trimmed()));
        }
    }
    if (!seenEntry) {
        return std::nullopt;
    }
    return keys;
}

bool isStartable(const QString& program)
{
    if (program.isEmpty()) {
        return false;
    }
    if (program.startsWith(QLatin1Char('/'))) {
        const QFileInfo info(program);
        // Any execute bit: the superuser may "execute" any file, the session manager will not.
        const auto anyExecute = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        return info.isFile() && info.isExecutable() && (info.permissions() & anyExecute);
    }
    // A relative path with a slash depends on the working directory, so it is refused. Bare names
    // are looked up in PATH below.
    if (program.contains(QLatin1Char('/'))) {
        return false;
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

}  // namespace

// Quoting comes first and the string escape last, the reverse of how a reader undoes them. For
// /opt/a$b 5% the quoted form is "/opt/a\$b 5%%", and escapeString() then doubles the backslash to
// give "/opt/a\\$b 5%%".
QString desktopExecValue(const QString& program)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (needsQuotedEscape(c)) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // A lone % would start a field code.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return escapeString(quoted);
}

std::optional<QString> desktopExecProgram(const QString& execValue)
{
    const QString value = unescapeString(execValue).trimmed();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    QString program;
    if (value.startsWith(QLatin1Char('"'))) {
        qsizetype i = 1;
        for (; i < value.size(); ++i) {
            const QChar c = value.at(i);
            if (c == QLatin1Char('"')) {
                break;
            }
            // Steps over the backslash so that the character after it is added below, even a quote
            // that would otherwise end the argument. A backslash before any other character is
            // kept.
            if (c == QLatin1Char('\\') && i + 1 < value.size() && needsQuotedEscape(value.at(i + 1))) {
                ++i;
            }
            program += value.at(i);
        }
        if (i == value.size()) {
            return std::nullopt;  // no closing quote
        }
    } else {
        // Without quotes the program ends at the first whitespace, and the arguments after it are
        // dropped.
        const auto end = value.indexOf(QRegularExpression(QStringLiteral("\\s")));
        program = end < 0 ? value : value.left(end);
    }
    program.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (program.isEmpty()) {
        return std::nullopt;
    }
    return program;
}

XdgAutostartLoginItem::XdgAutostartLoginItem(QString executablePath, QString configHome)
    : m_executablePath(std::move(executablePath)), m_configHome(std::move(configHome))
{
}

XdgAutostartLoginItem XdgAutostartLoginItem::forThisProgram()
{
    // Needs a living QCoreApplication, which is what knows the path.
    return XdgAutostartLoginItem(QCoreApplication::applicationFilePath());
}

QString XdgAutostartLoginItem::entryPath() const
{
    QString configHome = m_configHome;
    if (configHome.isEmpty()) {
        configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    }
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    if (configHome.isEmpty() || QDir::isRelativePath(configHome)) {
        configHome = QDir::homePath() + QStringLiteral("/.config");
    }
    return configHome + QStringLiteral("/autostart/") + QString::fromLatin1(entryFileName);
}

LoginItemStatus XdgAutostartLoginItem::status() const
{
    QFile file(entryPath());
    if (!file.exists()) {
        return LoginItemStatus::notRegistered;
    }
    // The entry exists but cannot be read, so nothing can be said about it; notFound is for
    // entries that were read and would start nothing.
    if (!file.open(QIODevice::ReadOnly)) {
        return LoginItemStatus::unknown;
    }
    const auto entry = readDesktopEntry(file.readAll());
    if (!entry) {
        return LoginItemStatus::notFound;
    }
    // Tested before the program is, so an entry that is switched off counts as not registered even
    // if its program is gone. A missing key yields an empty string and switches nothing off.
    if (entry->value(QStringLiteral("Hidden")) == QStringLiteral("true") ||
        entry->value(QStringLiteral("X-GNOME-Autostart-enabled")) == QStringLiteral("false")) {
        return LoginItemStatus::notRegistered;
    }
    if (entry->value(QStringLiteral("Type")) != QStringLiteral("Application")) {
        return LoginItemStatus::notFound;
    }
    // Session managers skip an entry whose TryExec program is missing.
    if (entry->contains(QStringLiteral("TryExec")) && !isStartable(entry->value(QStringLiteral("TryExec")))) {
        return LoginItemStatus::notFound;
    }
    const auto program = desktopExecProgram(entry->value(QStringLiteral("Exec")));
    if (!program || !isStartable(*program)) {
        return LoginItemStatus::notFound;
    }
    return LoginItemStatus::enabled;
}

void XdgAutostartLoginItem::registerItem()
{
    const QString path = entryPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw LoginItemError(QStringLiteral("Could not create %1.").arg(folder).toStdString());
    }
    // Built from scratch, not merged with an existing entry, so registering again also drops a
    // Hidden key or a disabled flag.
    const QString contents = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Tallyglass\n"
                                            "Comment=AI usage, spend and limits in the tray\n"
                                            "Exec=%1\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(desktopExecValue(m_executablePath));
    try {
        // An ordinary new file: the umask decides who else may read it.
        writeFileAtomically(path, contents.toUtf8(), S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH);
    } catch (const std::runtime_error& error) {
        // Gives a failed write the same error type as a failed mkpath above, keeping the original
        // text.
        throw LoginItemError(error.what());
    }
}

void XdgAutostartLoginItem::unregisterItem()
{
    QFile file(entryPath());
    // A missing file is no error, so unregistering twice is harmless.
    if (file.exists() && !file.remove()) {
        throw LoginItemError(
            QStringLiteral("Could not remove %1: %2").arg(file.fileName(), file.errorString()).toStdString());
    }
}

}  // namespace tallyglass
