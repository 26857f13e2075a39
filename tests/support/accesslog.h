#ifndef CARTOLLE_TESTS_ACCESSLOG_H
#define CARTOLLE_TESTS_ACCESSLOG_H

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

// What a test's nginx was asked, read back from its access log, so that a
// test can hold a crawl against what the server really answered.
struct LoggedRequest
{
    QByteArray method;
    int status = 0;
    QByteArray uri;         // the request target as the client sent it
    QByteArray contentType; // as sent, empty when there was none
};

// The http-block line that defines the log format readAccessLog reads.
QString accessLogFormatConfig();

// The server-block line that logs the server's requests to path.
QString accessLogConfig(const QString &path);

// Every request logged at path, in order; empty when the file cannot be read.
QVector<LoggedRequest> readAccessLog(const QString &path);

// How many times each URI was asked for with method.
QHash<QByteArray, int> requestCounts(const QVector<LoggedRequest> &requests, const QByteArray &method = "GET");

#endif
