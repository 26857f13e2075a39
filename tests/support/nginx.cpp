/*
 * Runs nginx as a foreground child process on a configuration written into a temporary prefix
 * folder, with one server block per site on 127.0.0.1. start reports success only once every
 * site's port accepts a TCP connection. On failure it stops the process and returns nginx's merged
 * output together with its error log. stop terminates nginx and then kills it if needed, and the
 * destructor calls it.
 */
#include "support/nginx.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>

QString NginxServer::executable()
{
    // The first executable path found is used; an empty result means nginx was not found.
    for (const char *candidate : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
        if (QFileInfo(QString::fromLatin1(candidate)).isExecutable())
            return QString::fromLatin1(candidate);
    }
    return QString();
}

NginxServer::NginxServer() = default;

NginxServer::~NginxServer()
{
    stop();
}

QString NginxServer::start(const QVector<Site> &sites)
{
    if (executable().isEmpty())
        return QStringLiteral("nginx is not installed");
    if (!m_prefix.isValid())
        return QStringLiteral("no temporary folder for nginx");

    const QString prefix = m_prefix.path();
    // Every temp path in the configuration points into tmp, so the folder is made before nginx
    // reads it.
    QDir(prefix).mkpath(QStringLiteral("tmp"));
    // With daemon and master_process off, the process QProcess starts is the one that serves, so
    // terminate and kill reach it; the pid, logs and temp files all stay under the prefix.
    QString config = QStringLiteral(
        "daemon off;\n"
        "user root root;\n"
        "master_process off;\n"
        "worker_processes 1;\n"
        "pid %1/nginx.pid;\n"
        "error_log %1/error.log warn;\n"
        "events { worker_connections 1024; }\n"
        "http {\n"
        "  access_log off;\n"
        "  client_body_temp_path %1/tmp/body;\n"
        "  proxy_temp_path %1/tmp/proxy;\n"
        "  fastcgi_temp_path %1/tmp/fastcgi;\n"
        "  uwsgi_temp_path %1/tmp/uwsgi;\n"
        "  scgi_temp_path %1/tmp/scgi;\n"
        "  types { text/html html htm; text/css css; image/png png; }\n"
        "  default_type text/html;\n").arg(prefix);
    config += m_httpConfig;
    for (const Site &site : sites) {
        const bool tls = !site.certificate.isEmpty();
        config += QStringLiteral("  server {\n    listen 127.0.0.1:%1%2;\n    server_name _;\n    root %3;\n"
                                 "    index index.html;\n")
                      .arg(site.port)
                      .arg(tls ? QStringLiteral(" ssl http2") : QString(), site.root);
        if (tls)
            config += QStringLiteral("    ssl_certificate %1;\n    ssl_certificate_key %2;\n")
                          .arg(site.certificate, site.key);
        // extraConfig comes last in the server block, after root, index and any TLS lines.
        config += site.extraConfig + QStringLiteral("\n  }\n");
    }
    config += QStringLiteral("}\n");

    QFile file(prefix + QStringLiteral("/nginx.conf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        return QStringLiteral("cannot write the nginx configuration");
    file.close();

    // Merged channels let the failure message read stdout and stderr together.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // -e sends errors logged before the configuration is read into the prefix as well.
    m_process.start(executable(), {QStringLiteral("-p"), prefix, QStringLiteral("-c"), file.fileName(),
                                   QStringLiteral("-e"), prefix + QStringLiteral("/error.log")});
    if (!m_process.waitForStarted(5000))
        return QStringLiteral("nginx did not start: ") + m_process.errorString();

    // Ready when every port takes a connection; give up after ten seconds.
    const QDeadlineTimer deadline(10000);
    // The deadline is shared by all sites, so the ten seconds cover the whole wait and not each
    // port.
    for (const Site &site : sites) {
        for (;;) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), site.port);
            if (probe.waitForConnected(200))
                break;
            // The 1 ms wait notices an nginx that has exited, for example on a bad configuration,
            // instead of probing until the deadline.
            if (m_process.waitForFinished(1) || m_process.state() == QProcess::NotRunning
                || deadline.hasExpired()) {
                // If the log cannot be opened, its readAll gives nothing and only the process
                // output is reported.
                QFile log(prefix + QStringLiteral("/error.log"));
                log.open(QIODevice::ReadOnly);
                const QString why = QString::fromUtf8(m_process.readAll() + log.readAll());
                // Stopping before returning keeps a half-started nginx from holding its ports.
                stop();
                return QStringLiteral("nginx is not serving port %1: %2").arg(site.port).arg(why);
            }
            QThread::msleep(20);
        }
    }
    return QString();
}

void NginxServer::stop()
{
    // Returns at once when nothing runs, so a stop after a failed start, or a second stop, does
    // nothing.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Allows 5 seconds after terminate, then kills and allows 5 more.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
