/*
 * Reads the three HTTP date forms with a small cursor-based reader and writes the W3C date-time a
 * sitemap uses. parseHttpDate trims the value and tries each form's reader in turn on the same
 * text. The first reader that reaches the end of the text wins. Only then does it check that the
 * date and time exist, that the weekday matches and that the moment lies in range. Each reader
 * leaves impossible values to QDate and QTime, whose validity is checked once, in parseHttpDate.
 */
#include "web/httpdate.h"

#include <QDate>
#include <QTime>

#include <array>

namespace {

// Monday comes first, so the 1-based place that name() returns equals QDate::dayOfWeek(): Mon
// gives 1, Sun gives 7.
constexpr std::array<QStringView, 7> shortDays{u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};
constexpr std::array<QStringView, 7> longDays{u"Monday", u"Tuesday", u"Wednesday", u"Thursday",
                                              u"Friday", u"Saturday", u"Sunday"};
// The 1-based place is the month number QDate takes: Nov gives 11.
constexpr std::array<QStringView, 12> months{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                             u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// Reads the value left to right by hand, so that no locale has a say.
class DateReader
{
public:
    explicit DateReader(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_at == m_text.size(); }

    // The match is case-sensitive, and the cursor moves only on a match, so a failed try leaves it
    // in place for the next one.
    bool literal(QStringView expected)
    {
        if (!m_text.sliced(m_at).startsWith(expected))
            return false;
        m_at += expected.size();
        return true;
    }

    // The 1-based place of the name read among names, or 0.
    template<std::size_t N>
    int name(const std::array<QStringView, N> &names)
    {
        // Each name is tried from the same place, and the first that matches wins.
        for (std::size_t i = 0; i < N; ++i) {
            if (literal(names[i]))
                return int(i) + 1;
        }
        return 0;
    }

    // Exactly count ASCII digits, or -1.
    int number(int count)
    {
        // Too few characters left, or a non-digit, gives -1 without moving the cursor; "08" read
        // with count 2 gives 8.
        if (m_text.size() - m_at < count)
            return -1;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = m_text[m_at + i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        m_at += count;
        return value;
    }

    // hour ":" minute ":" second; 23:59:60, a leap second, is read as
    // 23:59:59, which QTime can hold.
    QTime timeOfDay()
    {
        const int hour = number(2);
        if (hour < 0 || !literal(u":"))
            return QTime();
        const int minute = number(2);
        if (minute < 0 || !literal(u":"))
            return QTime();
        const int second = number(2);
        if (second < 0)
            return QTime();
        if (second == 60 && hour == 23 && minute == 59)
            return QTime(hour, minute, 59);
        // Hours, minutes or seconds out of range, such as 25, give an invalid QTime, which
        // parseHttpDate rejects.
        return QTime(hour, minute, second);
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

struct Parts
{
    int weekday = 0;
    QDate date;
    QTime time;
};

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<Parts> readImfFixdate(QStringView text)
{
    DateReader in(text);
    Parts parts;
    parts.weekday = in.name(shortDays);
    if (parts.weekday == 0 || !in.literal(u", "))
        return std::nullopt;
    const int day = in.number(2);
    if (day < 0 || !in.literal(u" "))
        return std::nullopt;
    const int month = in.name(months);
    if (month == 0 || !in.literal(u" "))
        return std::nullopt;
    const int year = in.number(4);
    if (year < 0 || !in.literal(u" "))
        return std::nullopt;
    // A day that does not exist, such as 31 Feb, gives an invalid QDate here, which is rejected
    // later.
    parts.date = QDate(year, month, day);
    parts.time = in.timeOfDay();
    if (!in.literal(u" GMT") || !in.atEnd())
        return std::nullopt;
    return parts;
}

// "Sunday, 06-Nov-94 08:49:37 GMT": a two-digit year more than 50 years
// ahead of now is the last such year before it (RFC 9110).
std::optional<Parts> readRfc850Date(QStringView text, int nowYear)
{
    DateReader in(text);
    Parts parts;
    parts.weekday = in.name(longDays);
    if (parts.weekday == 0 || !in.literal(u", "))
        return std::nullopt;
    const int day = in.number(2);
    if (day < 0 || !in.literal(u"-"))
        return std::nullopt;
    const int month = in.name(months);
    if (month == 0 || !in.literal(u"-"))
        return std::nullopt;
    const int twoDigits = in.number(2);
    if (twoDigits < 0 || !in.literal(u" "))
        return std::nullopt;
    // With nowYear 2026, "94" first gives 2094, which is past 2076, so it becomes 1994; "30" gives
    // 2030 and stays.
    int year = nowYear - nowYear % 100 + twoDigits;
    if (year > nowYear + 50)
        year -= 100;
    parts.date = QDate(year, month, day);
    parts.time = in.timeOfDay();
    if (!in.literal(u" GMT") || !in.atEnd())
        return std::nullopt;
    return parts;
}

// "Sun Nov  6 08:49:37 1994"
std::optional<Parts> readAsctimeDate(QStringView text)
{
    DateReader in(text);
    Parts parts;
    parts.weekday = in.name(shortDays);
    if (parts.weekday == 0 || !in.literal(u" "))
        return std::nullopt;
    const int month = in.name(months);
    if (month == 0 || !in.literal(u" "))
        return std::nullopt;
    // A single-digit day is padded with a space ("Nov  6"): an extra space means one digit
    // follows, otherwise two are read, so "Nov 06" is read too.
    const int day = in.literal(u" ") ? in.number(1) : in.number(2);
    if (day < 0 || !in.literal(u" "))
        return std::nullopt;
    parts.time = in.timeOfDay();
    if (!in.literal(u" "))
        return std::nullopt;
    const int year = in.number(4);
    if (year < 0 || !in.atEnd())
        return std::nullopt;
    parts.date = QDate(year, month, day);
    return parts;
}

QStringView trimmedBlanks(QStringView text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

} // namespace

std::optional<QDateTime> parseHttpDate(QStringView value, const QDateTime &now)
{
    // An invalid now gives nothing, since both the two-digit year and the upper bound rest on it.
    if (!now.isValid())
        return std::nullopt;
    const QDateTime nowUtc = now.toUTC();
    const QStringView text = trimmedBlanks(value);

    std::optional<Parts> parts = readImfFixdate(text);
    if (!parts)
        parts = readRfc850Date(text, nowUtc.date().year());
    if (!parts)
        parts = readAsctimeDate(text);
    if (!parts)
        return std::nullopt;
    // The weekday must be the date's own: "Mon, 06 Nov 1994 ..." fails, since that date was a
    // Sunday.
    if (!parts->date.isValid() || !parts->time.isValid() || parts->date.dayOfWeek() != parts->weekday)
        return std::nullopt;

    const QDateTime moment(parts->date, parts->time, Qt::UTC);
    if (moment < QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC) || moment > nowUtc.addDays(1))
        return std::nullopt;
    return moment;
}

QString w3cDateTime(const QDateTime &utc)
{
    if (!utc.isValid())
        return QString();
    const QDateTime moment = utc.toUTC();
    const QDate date = moment.date();
    const QTime time = moment.time();
    // Only years 0 to 9999 fit the four digits the template holds.
    if (date.year() < 0 || date.year() > 9999)
        return QString();
    // Written digit by digit: every listed page has one, and a printf-style
    // format cost more than the rest of its sitemap entry.
    char text[] = "0000-00-00T00:00:00+00:00";
    // Writes value into the given number of places from the right, padding with zeros: put(5, 2,
    // 3) writes "03" at places 5 and 6.
    const auto put = [&text](int at, int digits, int value) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    put(0, 4, date.year());
    put(5, 2, date.month());
    put(8, 2, date.day());
    put(11, 2, time.hour());
    put(14, 2, time.minute());
    put(17, 2, time.second());
    // The length leaves out the template's terminating NUL; milliseconds are dropped, since only
    // seconds are written.
    return QString::fromLatin1(text, qsizetype(sizeof text - 1));
}
