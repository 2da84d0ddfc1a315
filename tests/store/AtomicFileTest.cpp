#include "store/AtomicFile.hpp"

#include <gtest/gtest.h>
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

}  // namespace
}  // namespace tallyglass
