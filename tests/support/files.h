#ifndef CARTOLLE_TESTS_FILES_H
#define CARTOLLE_TESTS_FILES_H

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// A whole file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a whole file, making its folder when needed.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file of tests/data, for output compared byte for byte.
inline QByteArray goldenFile(const char *name)
{
    return readFile(QStringLiteral(CARTOLLE_SOURCE_DIR "/tests/data/") + QLatin1String(name));
}

#endif
