#ifndef CARTOLLE_TESTS_NGINX_H
#define CARTOLLE_TESTS_NGINX_H

#include <QProcess>
#include <QTest>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

// A real nginx, run as a plain foreground process with a configuration of
// the test's own, serving folders on 127.0.0.1. It is stopped when the
// object goes.
class NginxServer
{
public:
    struct Site
    {
        QString root;              // the folder served
        quint16 port = 80;
        QString certificate;       // PEM files: set both for TLS
        QString key;
        QString extraConfig;       // more lines for the server block
    };

    NginxServer();
    ~NginxServer();

    // Empty on success, otherwise what went wrong (with nginx's own log).
    QString start(const QVector<Site> &sites);
    // More lines for the http block, ahead of the servers (a log_format, an
    // include of the system's mime.types); set before start.
    void setHttpConfig(const QString &lines) { m_httpConfig = lines; }
    void stop();

    static QString executable();

private:
    QTemporaryDir m_prefix;
    QProcess m_process;
    QString m_httpConfig;
};

// Skips a test that needs nginx when it is not installed, or fails it
// under CI, where scripts/install-deps.sh has installed it.
#define CARTOLLE_REQUIRE_NGINX()                                                     \
    do {                                                                             \
        if (NginxServer::executable().isEmpty()) {                                   \
            if (qgetenv("CI") == "true")                                             \
                QFAIL("nginx is not installed");                                     \
            QSKIP("nginx is not installed");                                         \
        }                                                                            \
    } while (false)

#endif
