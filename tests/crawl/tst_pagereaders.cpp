// Pages read off the crawl's thread: every page read once, each reading
// back with the place and serial of its fetch and the links an inline read
// gives, whatever the number of threads; and readers that go while pages
// wait let go of them all.

#include "crawl/pagereaders.h"

#include <QTest>

#include <atomic>
#include <map>

namespace {

const QString site = QStringLiteral("site.example");

// A page whose links name its number, so that two readings cannot be mixed up.
QByteArray pageNumber(int n)
{
    QByteArray body;
    for (int link = 0; link < 50; ++link)
        body += "<a href=\"/p" + QByteArray::number(n) + "/" + QByteArray::number(link) + ".html\">x</a>\n";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>" + body + "</body></html>";
}

LinkRules rulesFor(int n)
{
    return {site, QString(), QStringLiteral("http://site.example/from%1.html").arg(n)};
}

} // namespace

class TestPageReaders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsEveryPageOnce_data();
    void readsEveryPageOnce();
    void stopsWithPagesWaiting();
};

void TestPageReaders::readsEveryPageOnce_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("pages");

    QTest::newRow("one thread") << 1 << 200;
    QTest::newRow("four threads") << 4 << 500;
    QTest::newRow("no thread asked: one") << 0 << 20;
}

void TestPageReaders::readsEveryPageOnce()
{
    QFETCH(int, threads);
    QFETCH(int, pages);

    std::atomic<int> wakes{0};
    PageReaders readers(threads, [&wakes] { ++wakes; });
    for (int n = 0; n < pages; ++n)
        readers.read({size_t(n % 7), quint64(1000 + n), pageNumber(n), rulesFor(n), FetchFailure::None});

    std::map<quint64, PageReaders::Reading> readings;
    int readTwice = 0;
    const auto takeAll = [&] {
        for (PageReaders::Reading &reading : readers.takeReadings()) {
            const quint64 serial = reading.serial;
            readTwice += readings.emplace(serial, std::move(reading)).second ? 0 : 1;
        }
        return int(readings.size()) == pages;
    };
    QTRY_VERIFY_WITH_TIMEOUT(takeAll(), 30000);
    QCOMPARE(readTwice, 0);
    // Told at least once, and never more often than readings were done.
    QVERIFY(wakes > 0);
    QVERIFY(wakes <= pages);

    for (int n = 0; n < pages; ++n) {
        const PageReaders::Reading &reading = readings.at(quint64(1000 + n));
        QCOMPARE(reading.place, size_t(n % 7));
        QCOMPARE(reading.page.links, readPage(pageNumber(n), rulesFor(n)).links);
        QCOMPARE(reading.page.links.size(), 50);
    }
    QVERIFY(readers.takeReadings().empty());
}

void TestPageReaders::stopsWithPagesWaiting()
{
    // A big page, many times over: the readers go long before they could
    // read them all, and let go of every one, read or not.
    QByteArray big = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>";
    for (int i = 0; i < 2000; ++i)
        big += "<p>filler <a href=\"/f" + QByteArray::number(i) + "\">f</a></p>";
    big += "</body></html>";
    std::atomic<int> wakes{0};
    {
        PageReaders readers(2, [&wakes] { ++wakes; });
        for (int n = 0; n < 2000; ++n)
            readers.read({0, quint64(n), big, rulesFor(n), FetchFailure::None});
    }
    QVERIFY(big.isDetached());
    QVERIFY(wakes <= 1); // nobody took a reading: told once at most
}

QTEST_GUILESS_MAIN(TestPageReaders)
#include "tst_pagereaders.moc"
