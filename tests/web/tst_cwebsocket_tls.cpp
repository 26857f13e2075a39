// The fetcher over TLS, against an in-process TLS server on loopback.

#include "support/certificates.h"
#include "web/cwebsocket.h"

#include <QSignalSpy>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

using Orv::RaVar::Web::CWebSocket;

namespace {

// Answers every request with one page over TLS, and records the request.
class TlsServer : public QObject
{
public:
    // Each connection accepted here handshakes with the pair's certificate and key. The answer is
    // captured by value, so both lambdas keep their own copy after the constructor returns.
    TlsServer(const TestCertificates::Pair &pair, const QByteArray &answer)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(pair.certificate());
        configuration.setPrivateKey(pair.key());
        m_server.setSslConfiguration(configuration);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this, answer] {
            // Drains the queue on each signal, since more than one connection may be waiting;
            // nextPendingConnection returns null once the queue is empty, which ends the loop.
            while (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection())) {
                // Parented to the server, so each socket is deleted with the TlsServer at the end
                // of its test function.
                socket->setParent(this);
                // One buffer per connection, kept alive by the readyRead lambda through the shared
                // pointer, so bytes that arrive in pieces add up.
                auto received = std::make_shared<QByteArray>();
                connect(socket, &QIODevice::readyRead, socket, [this, socket, received, answer] {
                    received->append(socket->readAll());
                    // A request head ends with an empty line and these requests carry no body, so
                    // the request is recorded and answered only then, and only once. For example,
                    // "GET / HTTP/1.1" plus CRLF in one read and a lone CRLF in the next is
                    // answered on the second read.
                    if (received->endsWith("\r\n\r\n")) {
                        requests.append(*received);
                        socket->write(answer);
                        // The answer has no Content-Length, so closing after writing it is what
                        // marks the end of its body.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        connect(&m_server, &QSslServer::errorOccurred, this, [this] { ++handshakeFailures; });
    }
    // No port is given, so the system picks a free loopback port; the tests read it back through
    // port().
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }

    QList<QByteArray> requests;
    int handshakeFailures = 0;

private:
    QSslServer m_server;
};

void startSecureFetch(CWebSocket &fetcher, quint16 port, const QString &path = QStringLiteral("/"))
{
    fetcher.setSecure(true);
    fetcher.setHost(QStringLiteral("127.0.0.1"));
    fetcher.setPath(path);
    fetcher.setPort(port);
    fetcher.fetch();
}

// An HTTP/1.0 answer without Content-Length. The "secret" link in its body is what
// plainFetchStaysPlain looks for to tell whether page text reached the fetcher.
const QByteArray answer = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<a href=\"/secret.html\">s</a>\n";

} // namespace

class TestCWebSocketTls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fetchesOverTls();
    void failsOnCertificateThatDoesNotVerify_data();
    void failsOnCertificateThatDoesNotVerify();
    void plainFetchStaysPlain();

private:
    TestCertificates m_certificates;
};

void TestCWebSocketTls::initTestCase()
{
    // Fails rather than skips, so the TLS tests cannot pass without having run.
    if (!QSslSocket::supportsSsl())
        QFAIL("Qt has no TLS backend here");
    const QString problem = m_certificates.make();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    m_certificates.trustCa();
}

void TestCWebSocketTls::fetchesOverTls()
{
    TlsServer server(m_certificates.valid(), answer);
    QVERIFY(server.listen());

    CWebSocket fetcher;
    QSignalSpy retrieved(&fetcher, &CWebSocket::dataRetrieved);
    QSignalSpy failed(&fetcher, &CWebSocket::dataRetrievalError);
    startSecureFetch(fetcher, server.port(), QStringLiteral("/a b/page.html"));
    QVERIFY(retrieved.wait(10000));
    // Waiting a little after the first signal lets a second dataRetrieved or a late
    // dataRetrievalError arrive, so the counts of one and zero below mean something.
    QTest::qWait(100);
    QCOMPARE(retrieved.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(fetcher.responseText(), QString::fromLatin1(answer));
    // The same request as over plain HTTP (this server speaks no HTTP/2),
    // its path encoded.
    QCOMPARE(server.requests.size(), 1);
    QVERIFY(server.requests.constFirst().startsWith("GET /a%20b/page.html HTTP/1.1\r\n"));
    // The port is not the HTTPS default, so the Host header must carry it.
    QVERIFY(server.requests.constFirst().contains("\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n"));
}

void TestCWebSocketTls::failsOnCertificateThatDoesNotVerify_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("for another name") << "other";
    QTest::newRow("expired") << "expired";
    QTest::newRow("self-signed, not trusted") << "self";
}

void TestCWebSocketTls::failsOnCertificateThatDoesNotVerify()
{
    QFETCH(QString, which);
    const TestCertificates::Pair pair = which == QLatin1String("other") ? m_certificates.otherName()
        : which == QLatin1String("expired")                         ? m_certificates.expired()
                                                                    : m_certificates.selfSigned();
    TlsServer server(pair, answer);
    QVERIFY(server.listen());

    CWebSocket fetcher;
    QSignalSpy retrieved(&fetcher, &CWebSocket::dataRetrieved);
    QSignalSpy failed(&fetcher, &CWebSocket::dataRetrievalError);
    startSecureFetch(fetcher, server.port());
    QVERIFY(failed.wait(10000));
    QTest::qWait(200);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(retrieved.count(), 0);
    QVERIFY(server.requests.isEmpty()); // not a byte of the request went out
    // All three certificate faults must be reported as the same kind of failure.
    QCOMPARE(fetcher.failure(), FetchFailure::CertificateUntrusted);
}

void TestCWebSocketTls::plainFetchStaysPlain()
{
    // A plain fetch to a TLS port sends its request in clear text: the
    // server's handshake fails on it and no request is ever decrypted.
    TlsServer server(m_certificates.valid(), answer);
    QVERIFY(server.listen());
    CWebSocket fetcher;
    fetcher.setTimeLimit(2000);
    QSignalSpy retrieved(&fetcher, &CWebSocket::dataRetrieved);
    QSignalSpy failed(&fetcher, &CWebSocket::dataRetrievalError);
    fetcher.setHost(QStringLiteral("127.0.0.1"));
    fetcher.setPath(QStringLiteral("/"));
    fetcher.setPort(server.port());
    fetcher.fetch();
    // Either outcome passes: qWaitFor polls for up to 10 seconds until either spy holds a signal,
    // and only what reached the server and the fetcher is checked.
    QVERIFY(QTest::qWaitFor([&] { return retrieved.count() + failed.count() > 0; }, 10000));
    QVERIFY(server.requests.isEmpty());
    // "secret" appears only in the answer's body, so its absence shows that the page never reached
    // the fetcher.
    QVERIFY(!fetcher.responseText().contains(QLatin1String("secret")));
}

QTEST_GUILESS_MAIN(TestCWebSocketTls)
#include "tst_cwebsocket_tls.moc"
