// One address, one form: RFC 3986's normalisation (sections 6.2.2 and 6.2.3)
// of the addresses a crawl meets, and what it must leave apart.

#include "web/percentencoding.h"

#include <QTest>

// Checks normalisedAddress in two ways: pairs that must or must not reach the same form, and exact
// normal forms of single addresses.
class TestAddresses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameOrNot_data();
    void sameOrNot();
    void normalForm_data();
    void normalForm();
};

void TestAddresses::sameOrNot_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    // RFC 3986 section 6.2.2, on http.
    QTest::newRow("6.2.2 example") << "http://a/b/c/%7Bfoo%7D" << "HTTP://a/./b/../b/%63/%7bfoo%7d" << true;
    QTest::newRow("6.2.2.1 host case") << "http://www.example.com/" << "http://WWW.Example.COM/" << true;
    QTest::newRow("6.2.2.2 unreserved") << "http://h/%7Esmith/home.html" << "http://h/~smith/home.html" << true;
    // Hex digits in escapes compare without regard to case.
    QTest::newRow("6.2.2.2 hex case") << "http://h/a%c3%a9" << "http://h/a%C3%A9" << true;
    QTest::newRow("6.2.2.3 dot segments") << "http://h/a/./b" << "http://h/a/b" << true;
    QTest::newRow("6.2.2.3 double dot") << "http://h/a/x/../b" << "http://h/a/b" << true;
    // RFC 3986 section 6.2.3.
    QTest::newRow("6.2.3 no path") << "http://example.com" << "http://example.com/" << true;
    // An empty port counts as no port.
    QTest::newRow("6.2.3 empty port") << "http://example.com:/" << "http://example.com/" << true;
    QTest::newRow("6.2.3 default port") << "http://example.com:80/" << "http://example.com/" << true;
    QTest::newRow("https default port") << "https://h:443/a" << "https://h/a" << true;
    QTest::newRow("scheme and port") << "HTTP://H:80/a" << "http://h/a" << true;
    QTest::newRow("query escapes") << "http://h/?q=%7e%2f" << "http://h/?q=~%2F" << true;
    // Not one address: each may be another page.
    QTest::newRow("escaped slash") << "http://h/a%2fb" << "http://h/a/b" << false;
    QTest::newRow("path case") << "http://h/A.html" << "http://h/a.html" << false;
    QTest::newRow("trailing slash") << "http://h/docs" << "http://h/docs/" << false;
    QTest::newRow("index.html") << "http://h/" << "http://h/index.html" << false;
    QTest::newRow("query order") << "http://h/?a=1&b=2" << "http://h/?b=2&a=1" << false;
    QTest::newRow("other scheme") << "http://h/" << "https://h/" << false;
    // 443 is the default only for https, so on http it is kept.
    QTest::newRow("443 over http") << "http://h:443/" << "http://h/" << false;
    QTest::newRow("other port") << "http://h:8080/" << "http://h/" << false;
    QTest::newRow("sub-domain") << "http://www.h/" << "http://h/" << false;
    QTest::newRow("reserved stays escaped") << "http://h/a%3Fb" << "http://h/a?b" << false;
}

void TestAddresses::sameOrNot()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(normalisedAddress(a) == normalisedAddress(b), same);
    // The normal form is its own normal form.
    QCOMPARE(normalisedAddress(normalisedAddress(a)), normalisedAddress(a));
}

void TestAddresses::normalForm_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("normal");

    QTest::newRow("already normal") << "http://h/a/b.html?x=1" << "http://h/a/b.html?x=1";
    // Scheme and host lowered, default port dropped, dot segments removed, unreserved escapes
    // decoded (%7e to ~, %41 to A), reserved ones kept with upper-case hex (%2f to %2F, %2c to
    // %2C), and query names left in their case.
    QTest::newRow("everything at once") << "HTTPS://Docs.Example:443/a/./B/../%7eu/%2f?Q=%41%2c"
                                        << "https://docs.example/a/~u/%2F?Q=A%2C";
    // The port is read as a number, so 08080 becomes 8080, and 080 becomes 80, which then counts
    // as the default.
    QTest::newRow("port kept, leading zeros dropped") << "http://h:08080" << "http://h:8080/";
    QTest::newRow("port 080 is the default") << "http://h:080/x" << "http://h/x";
    QTest::newRow("IPv6 literal and port") << "http://[::1]:80/x" << "http://[::1]/x";
    // Only the host is lowered; user information keeps its case.
    QTest::newRow("user information kept") << "http://User@H/" << "http://User@h/";
    // A % not followed by two hex digits is left as it stands rather than rejected.
    QTest::newRow("broken escape kept") << "http://h/100%/%zz" << "http://h/100%/%zz";
    QTest::newRow("escape at the very end") << "http://h/a%4" << "http://h/a%4";
    // Without a scheme nothing is changed, dot segments included.
    QTest::newRow("no scheme: left alone") << "/relative/./path" << "/relative/./path";
}

void TestAddresses::normalForm()
{
    QFETCH(QString, address);
    QFETCH(QString, normal);
    QCOMPARE(normalisedAddress(address), normal);
}

QTEST_GUILESS_MAIN(TestAddresses)
#include "tst_addresses.moc"
