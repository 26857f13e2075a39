#include "crawl/inflightlimit.h"

#include <QTest>

// The limits below start at 64 and stay from 8 to 128, as a crawl's do.
class TestInFlightLimit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsTheAnswerTime_data();
    void followsTheAnswerTime();
    void changesOnlyAsABatchEnds();
    void passesOverAnswersWithoutATime();
};

namespace {

// Feeds whole batches, each of answers taking the same time, but for one
// answer in every batch that takes slowMs when it is set.
int limitAfter(InFlightLimit &limit, const QList<int> &batchMs, int slowMs = -1)
{
    for (int ms : batchMs) {
        for (int i = 0; i < InFlightLimit::batchSize; ++i)
            limit.answered(qint64(i == 7 && slowMs >= 0 ? slowMs : ms) * 1000);
    }
    return limit.limit();
}

} // namespace

void TestInFlightLimit::followsTheAnswerTime_data()
{
    QTest::addColumn<QList<int>>("batchMs"); // each batch's answer time
    QTest::addColumn<int>("slowMs");         // one answer of each batch, or -1
    QTest::addColumn<int>("limit");
    using L = QList<int>;
    QTest::newRow("no batch yet") << L{} << -1 << 64;
    // 64, 80, 100, 125, then no further than the most.
    QTest::newRow("flat: a quarter more a batch") << L{20, 20, 20} << -1 << 125;
    QTest::newRow("flat: up to the most") << L{20, 20, 20, 20, 20, 20} << -1 << 128;
    QTest::newRow("flat within the slack on loopback") << L{1, 2, 3} << -1 << 125;
    QTest::newRow("one slow answer a batch moves no median") << L{20, 20, 20} << 900 << 125;
    // 80 after the first; 50 ms is past twice 20 ms and the slack: 60.
    QTest::newRow("twice as slow: a quarter fewer") << L{20, 50} << -1 << 60;
    QTest::newRow("slower still: down to the least") << L{1, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}
                                                      << -1 << 8;
    // 35 ms is neither as fast as 20 ms nor twice as slow.
    QTest::newRow("between the two: stays") << L{20, 35, 35} << -1 << 80;
    // The first batch was slow only for being the first; the faster one
    // after it is the measure from then on: 80, 100, then 50 ms is slow.
    QTest::newRow("the fastest batch is the measure") << L{40, 20, 50} << -1 << 75;
    QTest::newRow("back to fast after slow: grows again") << L{20, 50, 20} << -1 << 75;
}

void TestInFlightLimit::followsTheAnswerTime()
{
    QFETCH(QList<int>, batchMs);
    QFETCH(int, slowMs);
    QFETCH(int, limit);
    InFlightLimit inFlight(64, 8, 128);
    QCOMPARE(limitAfter(inFlight, batchMs, slowMs), limit);
}

void TestInFlightLimit::changesOnlyAsABatchEnds()
{
    InFlightLimit limit(64, 8, 128);
    for (int i = 1; i < InFlightLimit::batchSize; ++i)
        QVERIFY(!limit.answered(20000));
    QVERIFY(limit.answered(20000));
    QCOMPARE(limit.limit(), 80);
    // At the most, a flat batch changes nothing and says so.
    InFlightLimit full(128, 8, 128);
    for (int i = 0; i < InFlightLimit::batchSize; ++i)
        QVERIFY(!full.answered(20000));
    QCOMPARE(full.limit(), 128);
}

void TestInFlightLimit::passesOverAnswersWithoutATime()
{
    // A failed fetch has no answer time: it counts toward no batch.
    InFlightLimit limit(64, 8, 128);
    for (int i = 0; i < 10 * InFlightLimit::batchSize; ++i)
        QVERIFY(!limit.answered(-1));
    QCOMPARE(limit.limit(), 64);
    QCOMPARE(limitAfter(limit, {20}), 80);
}

QTEST_GUILESS_MAIN(TestInFlightLimit)
#include "tst_inflightlimit.moc"
