/*
 * Stands in on D-Bus for a file manager: each slot overwrites the same three fields with its own
 * name and arguments, so only the latest call can be read back.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace tallyglass::test {

// The desktop's file manager service as a test sees it: records each request.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    using QObject::QObject;

    // Stays null until the first call arrives.
    QString lastMethod;
    QStringList lastUris;
    QString lastStartupId;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        lastMethod = QStringLiteral("ShowItems");
        lastUris = uris;
        lastStartupId = startupId;
    }
    void ShowFolders(const QStringList& uris, const QString& startupId)
    {
        lastMethod = QStringLiteral("ShowFolders");
        lastUris = uris;
        lastStartupId = startupId;
    }
};

}  // namespace tallyglass::test
