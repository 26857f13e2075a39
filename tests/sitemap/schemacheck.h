#ifndef CARTOLLE_TESTS_SITEMAP_SCHEMACHECK_H
#define CARTOLLE_TESTS_SITEMAP_SCHEMACHECK_H

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

// Validation of a written file against a Sitemaps 0.9 schema with xmllint:
// the sitemap's (CARTOLLE_SCHEMA) unless told another (CARTOLLE_INDEX_SCHEMA
// for a sitemap index).
struct SchemaCheck
{
    bool toolMissing = false;
    bool valid = false;
    QByteArray output; // what xmllint said
};

inline SchemaCheck checkAgainstSchema(const QString &path, const QString &schema = QStringLiteral(CARTOLLE_SCHEMA))
{
    SchemaCheck check;
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) {
        check.toolMissing = true;
        return check;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(xmllint, QStringList{QStringLiteral("--noout"), QStringLiteral("--schema"), schema, path});
    if (!process.waitForStarted(-1)) {
        check.toolMissing = true;
        return check;
    }
    process.waitForFinished(-1);
    check.output = process.readAll();
    check.valid = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return check;
}

// Fails the test unless the file at path is a valid sitemap. Without xmllint
// the test is skipped, except on CI, where a missing xmllint is a failure.
#define CARTOLLE_VERIFY_SITEMAP_SCHEMA(path) CARTOLLE_VERIFY_AGAINST_SCHEMA(path, QStringLiteral(CARTOLLE_SCHEMA))

// The same for a sitemap index.
#define CARTOLLE_VERIFY_SITEMAP_INDEX_SCHEMA(path)                                             \
    CARTOLLE_VERIFY_AGAINST_SCHEMA(path, QStringLiteral(CARTOLLE_INDEX_SCHEMA))

#define CARTOLLE_VERIFY_AGAINST_SCHEMA(path, schema)                                           \
    do {                                                                                       \
        const SchemaCheck schemaCheck_ = checkAgainstSchema(path, schema);                     \
        if (schemaCheck_.toolMissing) {                                                        \
            if (qgetenv("CI") == "true")                                                       \
                QFAIL("xmllint (package libxml2-utils) is needed to check the sitemap schema"); \
            QSKIP("xmllint is not installed: the schema check is skipped");                    \
        }                                                                                      \
        QVERIFY2(schemaCheck_.valid, schemaCheck_.output.constData());                         \
    } while (false)

#endif
