/*
 * Tests parseHttpDate, which reads HTTP date values into UTC moments checked against a given now,
 * and w3cDateTime, which writes moments as W3C date-times. Each parse row is turned into text by
 * readAs, so one comparison checks both functions. The rows cover the three HTTP date forms and
 * the accepted window, which runs from 1970 to one day after now. They also cover days and times
 * that do not exist, strict formatting, resolving two-digit years from now, the zone now is given
 * in, and independence from the default locale.
 */
#include "web/httpdate.h"

#include <QLocale>
#include <QTest>

namespace {

// Builds a UTC moment. Hour, minute and second default to zero, so utc(2010, 6, 15) is midnight.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// The moment every row is read at: Monday 30 November 2026, 08:15:00 UTC.
QDateTime readingTime()
{
    return utc(2026, 11, 30, 8, 15);
}

// The W3C form of what was read, or "none".
QString readAs(const QString &value, const QDateTime &now)
{
    const std::optional<QDateTime> moment = parseHttpDate(value, now);
    // Turns both outcomes into text: a rejected value compares as "none", and an accepted one
    // compares through w3cDateTime.
    return moment ? w3cDateTime(*moment) : QStringLiteral("none");
}

} // namespace

class TestHttpDate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsDates_data();
    void readsDates();
    void readsTwoDigitYearFromNow_data();
    void readsTwoDigitYearFromNow();
    void readsInUtc();
    void ignoresTheLocale();
    void writesW3cDateTime_data();
    void writesW3cDateTime();
};

void TestHttpDate::readsDates_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("read");

    const QString rfcExample = QStringLiteral("1994-11-06T08:49:37+00:00");
    const QString none = QStringLiteral("none");

    // RFC 9110 §5.6.7's three forms of one moment.
    QTest::newRow("IMF-fixdate") << "Sun, 06 Nov 1994 08:49:37 GMT" << rfcExample;
    // The two-digit 94, read at 2026, gives 1994, because 2094 would be 68 years ahead, which is
    // more than 50.
    QTest::newRow("rfc850") << "Sunday, 06-Nov-94 08:49:37 GMT" << rfcExample;
    // asctime pads a one-digit day with a blank, hence the two blanks; a single blank is rejected
    // further down.
    QTest::newRow("asctime") << "Sun Nov  6 08:49:37 1994" << rfcExample;
    QTest::newRow("asctime, two-digit day") << "Sun Nov 06 08:49:37 1994" << rfcExample;
    // Blanks and tabs are dropped only at the ends; two blanks inside the value are rejected
    // further down.
    QTest::newRow("blanks around") << " \tSun, 06 Nov 1994 08:49:37 GMT \t" << rfcExample;

    QTest::newRow("first moment of 1970") << "Thu, 01 Jan 1970 00:00:00 GMT" << "1970-01-01T00:00:00+00:00";
    QTest::newRow("leap day") << "Thu, 29 Feb 2024 12:00:00 GMT" << "2024-02-29T12:00:00+00:00";
    // Second 60 is accepted only at 23:59:60, and it is read as 23:59:59.
    QTest::newRow("leap second") << "Wed, 31 Dec 2008 23:59:60 GMT" << "2008-12-31T23:59:59+00:00";
    QTest::newRow("now") << "Mon, 30 Nov 2026 08:15:00 GMT" << "2026-11-30T08:15:00+00:00";
    // The window ends exactly one day after now and includes that moment: 01 Dec 08:15:00 is
    // accepted, while 08:15:01 in the row below is not.
    QTest::newRow("a day ahead of now") << "Tue, 01 Dec 2026 08:15:00 GMT" << "2026-12-01T08:15:00+00:00";
    QTest::newRow("rfc850, this year") << "Friday, 06-Nov-26 08:49:37 GMT" << "2026-11-06T08:49:37+00:00";

    // Outside the moments a page can have been changed at.
    QTest::newRow("a day and a second ahead") << "Tue, 01 Dec 2026 08:15:01 GMT" << none;
    QTest::newRow("years ahead") << "Fri, 01 Jan 2100 00:00:00 GMT" << none;
    // Here 30, read at 2026, stays 2030 because that is only four years ahead, and 2030 lies past
    // the one-day window.
    QTest::newRow("rfc850, years ahead") << "Wednesday, 06-Nov-30 08:49:37 GMT" << none;
    // The window starts at 1970-01-01T00:00:00 and includes that moment.
    QTest::newRow("last second of 1969") << "Wed, 31 Dec 1969 23:59:59 GMT" << none;
    QTest::newRow("1900") << "Wed, 28 Feb 1900 00:00:00 GMT" << none;

    // Days and times that do not exist.
    QTest::newRow("30 February") << "Fri, 30 Feb 2024 12:00:00 GMT" << none;
    QTest::newRow("29 February, common year") << "Wed, 29 Feb 2023 12:00:00 GMT" << none;
    QTest::newRow("day 00") << "Sun, 00 Nov 1994 08:49:37 GMT" << none;
    QTest::newRow("day 32") << "Sun, 32 Oct 1994 08:49:37 GMT" << none;
    QTest::newRow("hour 25") << "Sun, 06 Nov 1994 25:49:37 GMT" << none;
    // Hour 24 is rejected even as 24:00:00.
    QTest::newRow("hour 24") << "Sun, 06 Nov 1994 24:00:00 GMT" << none;
    QTest::newRow("minute 60") << "Sun, 06 Nov 1994 08:60:37 GMT" << none;
    QTest::newRow("second 60 not at the day's end") << "Sun, 06 Nov 1994 08:49:60 GMT" << none;
    QTest::newRow("second 61") << "Wed, 31 Dec 2008 23:59:61 GMT" << none;
    QTest::newRow("year 0000") << "Sat, 01 Jan 0000 00:00:00 GMT" << none;
    // The weekday must be the date's own; 6 Nov 1994 is a Sunday, as the rows above show.
    QTest::newRow("weekday not the date's") << "Mon, 06 Nov 1994 08:49:37 GMT" << none;
    QTest::newRow("rfc850, weekday not the date's") << "Monday, 06-Nov-94 08:49:37 GMT" << none;
    QTest::newRow("asctime, weekday not the date's") << "Mon Nov  6 08:49:37 1994" << none;

    // Malformed.
    QTest::newRow("empty") << "" << none;
    QTest::newRow("blanks") << "  " << none;
    QTest::newRow("words") << "yesterday" << none;
    QTest::newRow("seconds since 1970") << "784111777" << none;
    QTest::newRow("ISO 8601") << "1994-11-06T08:49:37Z" << none;
    // Day, month and zone names match only in exactly the case used in the accepted rows.
    QTest::newRow("names in lower case") << "sun, 06 nov 1994 08:49:37 gmt" << none;
    QTest::newRow("month in capitals") << "Sun, 06 NOV 1994 08:49:37 GMT" << none;
    QTest::newRow("UTC for GMT") << "Sun, 06 Nov 1994 08:49:37 UTC" << none;
    QTest::newRow("numeric zone") << "Sun, 06 Nov 1994 08:49:37 +0000" << none;
    QTest::newRow("no zone") << "Sun, 06 Nov 1994 08:49:37" << none;
    QTest::newRow("one-digit day") << "Sun, 6 Nov 1994 08:49:37 GMT" << none;
    QTest::newRow("one-digit hour") << "Sun, 06 Nov 1994 8:49:37 GMT" << none;
    QTest::newRow("two-digit year") << "Sun, 06 Nov 94 08:49:37 GMT" << none;
    QTest::newRow("five-digit year") << "Sun, 06 Nov 19940 08:49:37 GMT" << none;
    QTest::newRow("no seconds") << "Sun, 06 Nov 1994 08:49 GMT" << none;
    QTest::newRow("two blanks") << "Sun,  06 Nov 1994 08:49:37 GMT" << none;
    QTest::newRow("no comma") << "Sun 06 Nov 1994 08:49:37 GMT" << none;
    QTest::newRow("no weekday") << "06 Nov 1994 08:49:37 GMT" << none;
    QTest::newRow("full weekday, fixed form") << "Sunday, 06 Nov 1994 08:49:37 GMT" << none;
    QTest::newRow("short weekday, rfc850") << "Sun, 06-Nov-94 08:49:37 GMT" << none;
    QTest::newRow("rfc850, four-digit year") << "Sunday, 06-Nov-1994 08:49:37 GMT" << none;
    QTest::newRow("asctime, one blank before one digit") << "Sun Nov 6 08:49:37 1994" << none;
    QTest::newRow("asctime with GMT") << "Sun Nov  6 08:49:37 1994 GMT" << none;
    QTest::newRow("something after") << "Sun, 06 Nov 1994 08:49:37 GMT;" << none;
    QTest::newRow("cut short") << "Sun, 06 Nov 1994 08:4" << none;
    // Only ASCII digits count as digits.
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("Sun, \u0660\u0666 Nov 1994 08:49:37 GMT") << none;
    QTest::newRow("full-width digits") << QStringLiteral("Sun, \uFF10\uFF16 Nov 1994 08:49:37 GMT") << none;
    QTest::newRow("line break inside") << "Sun, 06 Nov\n1994 08:49:37 GMT" << none;
}

void TestHttpDate::readsDates()
{
    QFETCH(QString, value);
    QFETCH(QString, read);
    QCOMPARE(readAs(value, readingTime()), read);
}

void TestHttpDate::readsTwoDigitYearFromNow_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("read");

    // A year more than 50 ahead of now is the last one before it with the
    // same two digits.
    QTest::newRow("2010 reads 94 as 1994") << utc(2010, 6, 15) << "Wednesday, 15-Jun-94 00:00:00 GMT"
                                           << "1994-06-15T00:00:00+00:00";
    // The date equals now itself, midnight of 15 June 2010, so the window admits it.
    QTest::newRow("2010 reads 10 as 2010") << utc(2010, 6, 15) << "Tuesday, 15-Jun-10 00:00:00 GMT"
                                           << "2010-06-15T00:00:00+00:00";
    // 77 read at 2026: 2077 would be 51 years ahead, which is more than 50, so the year is 1977.
    QTest::newRow("2026 reads 77 as 1977") << readingTime() << "Sunday, 06-Nov-77 08:49:37 GMT"
                                           << "1977-11-06T08:49:37+00:00";
    // Each weekday below is that of the date 100 years earlier, which a
    // wrong reading would accept.
    QTest::newRow("2026 reads 76 as 2076, ahead") << readingTime() << "Saturday, 06-Nov-76 08:49:37 GMT"
                                                  << "none";
    QTest::newRow("2026 reads 75 as 2075, ahead") << readingTime() << "Thursday, 06-Nov-75 08:49:37 GMT"
                                                  << "none";
    // 99 read at 2000: 2099 would be 99 years ahead, so the year is 1999, which the window still
    // admits.
    QTest::newRow("2000 reads 99 as 1999") << utc(2000, 1, 1) << "Friday, 31-Dec-99 23:59:59 GMT"
                                           << "1999-12-31T23:59:59+00:00";
    // Without a valid now nothing is read, not even a value that the rows above accept at 2026.
    QTest::newRow("an invalid now reads nothing") << QDateTime() << "Sunday, 06-Nov-94 08:49:37 GMT"
                                                  << "none";
}

void TestHttpDate::readsTwoDigitYearFromNow()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, value);
    QFETCH(QString, read);
    QCOMPARE(readAs(value, now), read);
}

void TestHttpDate::readsInUtc()
{
    // Now given in another zone is the same moment.
    const QDateTime nowElsewhere = readingTime().toOffsetFromUtc(-10 * 3600);
    const std::optional<QDateTime> moment = parseHttpDate(u"Tue, 01 Dec 2026 08:15:00 GMT", nowElsewhere);
    QVERIFY(moment);
    // The result is UTC whatever zone now is given in.
    QCOMPARE(moment->timeSpec(), Qt::UTC);
    QCOMPARE(*moment, utc(2026, 12, 1, 8, 15));
    QVERIFY(!parseHttpDate(u"Tue, 01 Dec 2026 08:15:01 GMT", nowElsewhere));
}

void TestHttpDate::ignoresTheLocale()
{
    const QLocale before;
    // Egyptian Arabic uses Arabic-Indic digits, so any reading or writing that depended on the
    // locale would show up here.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QString read = readAs(QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT"), readingTime());
    const QString written = w3cDateTime(utc(2026, 11, 30, 8, 15));
    // The default locale is restored before any comparison, because a failing QCOMPARE returns at
    // once and would leave Arabic as the default for later test functions.
    QLocale::setDefault(before);

    QCOMPARE(read, QStringLiteral("1994-11-06T08:49:37+00:00"));
    QCOMPARE(written, QStringLiteral("2026-11-30T08:15:00+00:00"));
}

void TestHttpDate::writesW3cDateTime_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("written");

    QTest::newRow("UTC") << utc(2026, 11, 30, 8, 15) << "2026-11-30T08:15:00+00:00";
    QTest::newRow("single digits padded") << utc(2001, 2, 3, 4, 5, 6) << "2001-02-03T04:05:06+00:00";
    QTest::newRow("first moment of 1970") << utc(1970, 1, 1) << "1970-01-01T00:00:00+00:00";
    QTest::newRow("last second of a year") << utc(1999, 12, 31, 23, 59, 59) << "1999-12-31T23:59:59+00:00";
    // 01:30 at +02:00 on 1 December is 23:30 UTC the day before, which crosses back into November.
    QTest::newRow("an offset turned to UTC")
        << QDateTime(QDate(2026, 12, 1), QTime(1, 30), Qt::OffsetFromUTC, 2 * 3600)
        << "2026-11-30T23:30:00+00:00";
    // The 999 ms are cut off, not rounded up to the next second.
    QTest::newRow("milliseconds dropped")
        << QDateTime(QDate(2026, 11, 30), QTime(8, 15, 0, 999), Qt::UTC) << "2026-11-30T08:15:00+00:00";
    // An invalid moment and year 10000, which has no four-digit form, both write an empty string.
    QTest::newRow("invalid") << QDateTime() << "";
    QTest::newRow("year 10000") << utc(10000, 1, 1) << "";
}

void TestHttpDate::writesW3cDateTime()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, written);
    QCOMPARE(w3cDateTime(moment), written);
}

QTEST_MAIN(TestHttpDate)
#include "tst_httpdate.moc"
