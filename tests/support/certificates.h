#ifndef CARTOLLE_TESTS_CERTIFICATES_H
#define CARTOLLE_TESTS_CERTIFICATES_H

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// Certificates made at test time with the openssl command: a test CA, and
// server certificates for 127.0.0.1 signed by it (valid, for another name,
// expired), plus a self-signed one that no CA vouches for.
class TestCertificates
{
public:
    struct Pair
    {
        QString certificateFile;
        QString keyFile;
        QSslCertificate certificate() const;
        QSslKey key() const;
    };

    // Empty on success, otherwise what went wrong.
    QString make();

    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QSslCertificate ca() const;
    // Adds the test CA to the default TLS configuration of this process.
    void trustCa() const;

    Pair valid() const { return pair(QStringLiteral("valid")); }
    Pair otherName() const { return pair(QStringLiteral("other")); }
    Pair expired() const { return pair(QStringLiteral("expired")); }
    Pair selfSigned() const { return pair(QStringLiteral("self")); }

private:
    Pair pair(const QString &name) const;
    QString run(const QStringList &arguments) const;

    QTemporaryDir m_dir;
};

#endif
