#include "support/certificates.h"
#include "support/files.h"

#include "web/httpclient.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>

QSslCertificate TestCertificates::Pair::certificate() const
{
    return QSslCertificate(readFile(certificateFile), QSsl::Pem);
}

QSslKey TestCertificates::Pair::key() const
{
    // No passphrase is given because make creates every key with -nodes, and as RSA through the
    // rsa:2048 request.
    return QSslKey(readFile(keyFile), QSsl::Rsa, QSsl::Pem);
}

TestCertificates::Pair TestCertificates::pair(const QString &name) const
{
    // The names match what make writes: valid, other, expired and self, each as name.pem and
    // name.key.
    return Pair{m_dir.filePath(name + QStringLiteral(".pem")), m_dir.filePath(name + QStringLiteral(".key"))};
}

QSslCertificate TestCertificates::ca() const
{
    return QSslCertificate(readFile(caFile()), QSsl::Pem);
}

void TestCertificates::trustCa() const
{
    // Qt's own TLS (the test servers) and the crawl's HTTP client alike.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Adding the CA to the default configuration makes sockets that use it trust certificates
    // signed by this CA, but not self.pem.
    configuration.addCaCertificate(ca());
    QSslConfiguration::setDefaultConfiguration(configuration);
    HttpClient::setDefaultCaFile(caFile());
}

QString TestCertificates::run(const QStringList &arguments) const
{
    QProcess openssl;
    openssl.setWorkingDirectory(m_dir.path());
    // Merged channels let readAll return openssl's error output along with its normal output.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // A run that does not finish within 60 seconds, crashes or exits non-zero yields the message;
    // success yields a null string.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2 %3")
            .arg(arguments.join(QLatin1Char(' ')), openssl.errorString(), QString::fromLocal8Bit(openssl.readAll()));
    return QString();
}

QString TestCertificates::make()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    const QString dir = m_dir.path();
    const QByteArray caConfig = "[ca]\ndefault_ca = test_ca\n"
                                "[test_ca]\ndatabase = " + dir.toUtf8() + "/index.txt\n"
                                "new_certs_dir = " + dir.toUtf8() + "\n"
                                "serial = " + dir.toUtf8() + "/serial\n"
                                "default_md = sha256\npolicy = any\nunique_subject = no\n"
                                "[any]\ncommonName = supplied\n";
    if (!writeFile(m_dir.filePath(QStringLiteral("ca.cnf")), caConfig)
        || !writeFile(m_dir.filePath(QStringLiteral("index.txt")), QByteArray())
        || !writeFile(m_dir.filePath(QStringLiteral("serial")), "1000\n")
        || !writeFile(m_dir.filePath(QStringLiteral("local.ext")),
                      "basicConstraints = CA:FALSE\nsubjectAltName = IP:127.0.0.1, DNS:localhost\n")
        || !writeFile(m_dir.filePath(QStringLiteral("other.ext")),
                      "basicConstraints = CA:FALSE\nsubjectAltName = DNS:other.example\n"))
        return QStringLiteral("cannot write the CA files");

    const QString key = QStringLiteral("rsa:2048");
    QString problem = run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), key,
                           QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                           QStringLiteral("-out"), QStringLiteral("ca.pem"), QStringLiteral("-days"),
                           QStringLiteral("3"), QStringLiteral("-subj"), QStringLiteral("/CN=Cartolle Test CA")});
    if (!problem.isEmpty())
        return problem;

    struct Signed
    {
        QString name;
        QString subject;
        QString extensions;
        QStringList dates;
    };
    // expired gets explicit 2020 start and end dates, so it is past its validity whenever the
    // tests run; the others last three days from when they are made.
    const Signed certificates[] = {
        {QStringLiteral("valid"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("local.ext"), {QStringLiteral("-days"), QStringLiteral("3")}},
        {QStringLiteral("other"), QStringLiteral("/CN=other.example"), QStringLiteral("other.ext"), {QStringLiteral("-days"), QStringLiteral("3")}},
        {QStringLiteral("expired"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("local.ext"),
         {QStringLiteral("-startdate"), QStringLiteral("20200101000000Z"), QStringLiteral("-enddate"),
          QStringLiteral("20200201000000Z")}},
    };
    for (const Signed &certificate : certificates) {
        problem = run({QStringLiteral("req"), QStringLiteral("-newkey"), key, QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), certificate.name + QStringLiteral(".key"), QStringLiteral("-out"),
                       certificate.name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                       certificate.subject});
        if (!problem.isEmpty())
            return problem;
        problem = run(QStringList{QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-notext"),
                                  QStringLiteral("-config"), QStringLiteral("ca.cnf"), QStringLiteral("-cert"),
                                  QStringLiteral("ca.pem"), QStringLiteral("-keyfile"), QStringLiteral("ca.key"),
                                  QStringLiteral("-in"), certificate.name + QStringLiteral(".csr"),
                                  QStringLiteral("-out"), certificate.name + QStringLiteral(".pem"),
                                  QStringLiteral("-extfile"), certificate.extensions}
                      + certificate.dates);
        if (!problem.isEmpty())
            return problem;
    }
    // This certificate is self-signed and outside the CA, so a client that trusts only the CA
    // refuses it.
    return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), key, QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), QStringLiteral("self.key"), QStringLiteral("-out"), QStringLiteral("self.pem"),
                QStringLiteral("-days"), QStringLiteral("3"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                QStringLiteral("-addext"), QStringLiteral("subjectAltName = IP:127.0.0.1")});
}
