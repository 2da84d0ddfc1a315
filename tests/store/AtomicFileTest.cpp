#include "store/AtomicFile.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tallyglass {
namespace {

QByteArray readAll(const QString& path)
{
    QFile file{path};
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray{};
}

// A file kept elsewhere and linked into place (as dotfile managers do) stays
// linked: the file the link points to takes the new content.
TEST(AtomicFile, LinkedFileIsReplacedThroughItsLink)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("kept/tallyglass.desktop"));
    const QString link = folder.filePath(QStringLiteral("autostart/tallyglass.desktop"));
    ASSERT_TRUE(QDir{}.mkpath(QFileInfo{target}.absolutePath()));
    ASSERT_TRUE(QDir{}.mkpath(QFileInfo{link}.absolutePath()));
    {
        QFile file{target};
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    ASSERT_TRUE(QFile::link(target, link));

    writeFileAtomically(link, "new", S_IRUSR | S_IWUSR);
    EXPECT_TRUE(QFileInfo{link}.isSymLink());
    EXPECT_EQ(readAll(target), "new");
    EXPECT_EQ(QDir{QFileInfo{link}.absolutePath()}.entryList(QDir::Files | QDir::System | QDir::Hidden),
              QStringList{QStringLiteral("tallyglass.desktop")});
}

// What a link holds, as readlink(2) tells it.
QByteArray linkOf(const QString& path)
{
    QByteArray content(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), content.data(), 4096);
    return length < 0 ? QByteArray{"(no link)"} : content.left(length);
}

// Every name in the two folders of the test.
QStringList listing(const QDir& folder)
{
    QStringList names;
    for (const QString& sub : {QStringLiteral("data"), QStringLiteral("kept")}) {
        for (const QString& name : QDir{folder.filePath(sub)}.entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                                                        QDir::NoDotAndDotDot)) {
            names << sub + '/' + name;
        }
    }
    return names;
}

// A link whose file does not exist yet (a folder not mounted, say, or a file
// not made yet) stays a link. When the file's folder exists, the write
// creates the file there, following relative links from their own folder;
// when it does not, or the links go round in a loop, the write fails and
// says why, and the links stay as they were.
TEST(AtomicFile, LinkToAFileNotThereYetStaysALink)
{
    const QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QDir folder{temporary.path()};
    ASSERT_TRUE(folder.mkpath(QStringLiteral("data")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral("kept")));
    const QString path = folder.filePath(QStringLiteral("data/state.json"));
    const QByteArray encodedPath = QFile::encodeName(path);

    struct Case {
        const char* name;
        // The links to make, each from a path below the folder to what it holds.
        std::vector<std::pair<QString, QByteArray>> links;
        // The file the write creates; empty when the write must fail.
        QString created;
        const char* reason;
    };
    const Case cases[] = {
        {"absolute link into an existing folder",
         {{QStringLiteral("data/state.json"), QFile::encodeName(folder.filePath(QStringLiteral("kept/a.json")))}},
         QStringLiteral("kept/a.json"),
         ""},
        {"relative links, one through another",
         {{QStringLiteral("data/state.json"), "../kept/hop.json"}, {QStringLiteral("kept/hop.json"), "b.json"}},
         QStringLiteral("kept/b.json"),
         ""},
        {"link into a folder that does not exist",
         {{QStringLiteral("data/state.json"), QFile::encodeName(folder.filePath(QStringLiteral("unmounted/s.json")))}},
         {},
         "its folder does not exist"},
        {"links in a loop",
         {{QStringLiteral("data/state.json"), "../kept/loop.json"},
          {QStringLiteral("kept/loop.json"), "../data/state.json"}},
         {},
         "Too many levels of symbolic links"},
        {"link to itself",
         {{QStringLiteral("data/state.json"), "state.json"}},
         {},
         "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* stale : {"data/state.json", "kept/hop.json", "kept/loop.json"}) {
            QFile::remove(folder.filePath(QString::fromLatin1(stale)));
        }
        for (const auto& [from, to] : c.links) {
            ASSERT_EQ(::symlink(to.constData(), QFile::encodeName(folder.filePath(from)).constData()), 0);
        }
        QList<QByteArray> linksBefore;
        for (const auto& link : c.links) {
            linksBefore << linkOf(folder.filePath(link.first));
        }
        const QStringList before = listing(folder);

        std::string error;
        try {
            writeFileAtomically(path, "new", S_IRUSR | S_IWUSR);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }

        QList<QByteArray> linksAfter;
        for (const auto& link : c.links) {
            linksAfter << linkOf(folder.filePath(link.first));
        }
        EXPECT_EQ(linksAfter, linksBefore);
        if (!c.created.isEmpty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(readAll(folder.filePath(c.created)), "new");
            EXPECT_EQ(readAll(path), "new");
            QFile::remove(folder.filePath(c.created));
        } else {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_NE(error.find(encodedPath.toStdString()), std::string::npos) << error;
        }
        EXPECT_EQ(listing(folder), before) << "a file was made or left";
    }
}

}  // namespace
}  // namespace tallyglass
