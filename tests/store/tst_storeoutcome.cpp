/*
 * Checks that outcomeBytes writes a PageOutcome byte for byte as the QDataStream layout in
 * streamed does, and that outcomeOf reads those bytes back into equal fields. It also checks that
 * outcomeOf refuses truncated, empty or other-version bytes. bytes_data supplies one PageOutcome
 * per row and bytes runs once for each row; otherBytesRefused builds its own outcome.
 */
#include "store/outcomebytes.h"

#include <QDataStream>
#include <QTest>

#include <limits>

class TestStoreOutcome : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bytes_data();
    void bytes();
    void otherBytesRefused();
};

namespace {

// The store's outcome format as QDataStream writes it: what stores already
// written hold.
QByteArray streamed(const PageOutcome &outcome)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The version is pinned so that the encoding of QString and the integers matches the stores
    // already written, whatever Qt runs the test.
    out.setVersion(QDataStream::Qt_6_4);
    // A leading qint32 1 marks the format. An invalid lastModified is written as the lowest
    // qint64, so a real date, even one before 1970 with negative milliseconds, never collides with
    // it.
    out << qint32(1) << qint32(outcome.kind) << qint32(outcome.status) << outcome.reason << outcome.contentType
        << outcome.location << qint32(outcome.failure) << outcome.canonical << outcome.ignoredCanonical
        << (outcome.lastModified.isValid() ? outcome.lastModified.toMSecsSinceEpoch()
                                           : std::numeric_limits<qint64>::min());
    return bytes;
}

PageOutcome outcomeWith(PageOutcome::Kind kind, int status, const QString &reason)
{
    PageOutcome outcome;
    outcome.kind = kind;
    outcome.status = status;
    outcome.reason = reason;
    return outcome;
}

} // namespace

void TestStoreOutcome::bytes_data()
{
    QTest::addColumn<PageOutcome>("outcome");

    PageOutcome page = outcomeWith(PageOutcome::Kind::Page, 200, QStringLiteral("OK"));
    page.contentType = QStringLiteral("text/html; charset=utf-8");
    page.lastModified = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC);
    QTest::newRow("a page") << page;

    PageOutcome redirect = outcomeWith(PageOutcome::Kind::Redirect, 301, QStringLiteral("Moved Permanently"));
    redirect.location = QStringLiteral("http://site.example/new?a=1");
    QTest::newRow("a redirect") << redirect;

    // A default outcome leaves every text null, which QDataStream writes differently from an empty
    // string; the next row covers the empty case.
    PageOutcome failed;
    failed.failure = FetchFailure::TimedOut;
    QTest::newRow("a failure, every text null") << failed;

    PageOutcome empty = outcomeWith(PageOutcome::Kind::HttpError, 404, QString(QLatin1String("")));
    empty.contentType = QString(QLatin1String(""));
    QTest::newRow("empty texts, not null") << empty;

    PageOutcome canonical = outcomeWith(PageOutcome::Kind::Canonical, 200, QStringLiteral("OK"));
    canonical.canonical = QStringLiteral("http://site.example/a");
    canonical.ignoredCanonical = QStringLiteral("https://other.example/\u00e9");
    QTest::newRow("canonical addresses") << canonical;

    PageOutcome unicode = outcomeWith(PageOutcome::Kind::NotAPage, 299, QStringLiteral("\u00c7a va \U0001F600"));
    unicode.lastModified = QDateTime(QDate(1969, 7, 20), QTime(20, 17), Qt::UTC);
    QTest::newRow("characters beyond ASCII, a date before 1970") << unicode;

    QTest::newRow("a negative status") << outcomeWith(PageOutcome::Kind::Failed, -1, QStringLiteral("x"));
}

// Written as stores already hold it, and read back as it was.
void TestStoreOutcome::bytes()
{
    QFETCH(PageOutcome, outcome);
    const QByteArray bytes = outcomeBytes(outcome);
    // Hex with spaces makes a failing comparison show which bytes differ.
    QCOMPARE(bytes.toHex(' '), streamed(outcome).toHex(' '));
    PageOutcome read;
    QVERIFY(outcomeOf(bytes, &read));
    QCOMPARE(read.kind, outcome.kind);
    QCOMPARE(read.status, outcome.status);
    QCOMPARE(read.reason, outcome.reason);
    // QString equality treats null and empty as equal, so nullness is checked on its own.
    QCOMPARE(read.reason.isNull(), outcome.reason.isNull());
    QCOMPARE(read.contentType, outcome.contentType);
    QCOMPARE(read.location, outcome.location);
    QCOMPARE(read.failure, outcome.failure);
    QCOMPARE(read.canonical, outcome.canonical);
    QCOMPARE(read.ignoredCanonical, outcome.ignoredCanonical);
    QCOMPARE(read.lastModified, outcome.lastModified);
}

void TestStoreOutcome::otherBytesRefused()
{
    const QByteArray bytes = outcomeBytes(outcomeWith(PageOutcome::Kind::Page, 200, QStringLiteral("OK")));
    PageOutcome read;
    // Dropping the last byte cuts the final qint64 of the date short.
    QVERIFY(!outcomeOf(bytes.chopped(1), &read));
    QByteArray otherFormat = bytes;
    // QDataStream writes big-endian by default, so byte 3 is the low byte of the leading version
    // 1; setting it to 2 makes it read as version 2.
    otherFormat[3] = 2;
    QVERIFY(!outcomeOf(otherFormat, &read));
    QVERIFY(!outcomeOf(QByteArray(), &read));
}

QTEST_APPLESS_MAIN(TestStoreOutcome)
#include "tst_storeoutcome.moc"
