// The renderer itself, on pages of the test's own served by nginx on
// 127.0.0.1 port 80 in the test's own network namespace: a link added
// after the load is there every time, nothing passes from one page to the
// next, and a page can open no window, dialog, permission or local file.

#include "render/webrenderer.h"
#include "support/files.h"
#include "support/netns.h"
#include "support/nginx.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Wraps a script in a page with an empty paragraph #said. Each say() appends its text and a space
// there, so say('a'); say('b') leaves "a b ", which the tests compare after simplified().
QByteArray page(const QByteArray &script)
{
    return "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><p id=\"said\"></p><script>\n"
           "function say(text) { document.getElementById('said').textContent += text + ' '; }\n"
        + script + "\n</script></body></html>";
}

// Renders one address under ticket 7 and waits for the rendered signal. A timeout or an answer for
// another ticket comes back as a page with only problem set, so callers check problem before
// anything else.
RenderedPage renderOnce(WebRenderer &renderer, const QString &path)
{
    // The spy exists before render() is called, so a signal sent during that call is still caught.
    QSignalSpy rendered(&renderer, &PageRenderer::rendered);
    renderer.render(7, QStringLiteral("http://127.0.0.1") + path);
    // The renderer's own limit plus 5000 ms of margin, so a renderer that gives up at its limit
    // still answers before this wait ends.
    if (!rendered.wait(WebRenderer::limitMs + 5000)) {
        RenderedPage none;
        none.problem = QStringLiteral("no answer from the renderer");
        return none;
    }
    // The first signal's arguments are the ticket, then the page; only that first signal is read.
    if (rendered.constFirst().at(0).toInt() != 7) {
        RenderedPage none;
        none.problem = QStringLiteral("another ticket");
        return none;
    }
    return rendered.constFirst().at(1).value<RenderedPage>();
}

} // namespace

class TestWebRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void findsALinkAddedAfterTheLoad();
    void keepsNothingBetweenPages();
    void asksNobodyAnything_data();
    void asksNobodyAnything();

private:
    // Members are destroyed in reverse order, so the server is stopped before the folder it serves
    // is removed.
    QTemporaryDir m_root;
    NginxServer m_nginx;
};

void TestWebRenderer::initTestCase()
{
    CARTOLLE_REQUIRE_NETNS();
    CARTOLLE_REQUIRE_NGINX();
    QVERIFY(m_root.isValid());
    // The pages: late.html adds a link 300 ms after load; memory.html reports a cookie and
    // sessionStorage left by an earlier visit, then sets both; dialogs.html and permissions.html
    // ask the user things; files.html tries a local file by fetch and by iframe; other.html is the
    // address window.open asks for.
    const QHash<QString, QByteArray> pages{
        {"late.html", page("window.addEventListener('load', function () {\n"
                           "    setTimeout(function () {\n"
                           "        var a = document.createElement('a'); a.href = '/late-link'; a.textContent = 'late';\n"
                           "        document.body.appendChild(a);\n"
                           "    }, 300);\n"
                           "});")},
        {"memory.html", page("say(document.cookie.indexOf('seen=1') >= 0 ? 'cookie kept' : 'no cookie');\n"
                             "document.cookie = 'seen=1; max-age=3600';\n"
                             "try { say(sessionStorage.getItem('seen') ? 'storage kept' : 'no storage');\n"
                             "      sessionStorage.setItem('seen', '1'); } catch (e) { say('no storage'); }")},
        {"dialogs.html", page("alert('hello');\n"
                              "say(confirm('sure?') ? 'confirmed' : 'not confirmed');\n"
                              "say(prompt('name?') === null ? 'no answer' : 'answered');\n"
                              "say(window.open('/other.html') ? 'window opened' : 'no window');")},
        // A location is never given; Qt WebEngine 6.4 does not always call
        // the error callback either.
        {"permissions.html", page("navigator.geolocation.getCurrentPosition(function () { say('located'); });\n"
                                  "Notification.requestPermission().then(function (p) { say('notifications ' + p); });")},
        {"files.html", page("fetch('file:///etc/hostname').then(function (r) { return r.text(); })\n"
                            "    .then(function (t) { say('read a file'); }, function () { say('no file'); });\n"
                            "var frame = document.createElement('iframe'); frame.src = 'file:///etc/hostname';\n"
                            "document.body.appendChild(frame);")},
        {"other.html", page("say('other');")},
    };
    for (auto it = pages.cbegin(); it != pages.cend(); ++it)
        QVERIFY(writeFile(m_root.filePath(it.key()), it.value()));
    // Unlike the window test, no extra configuration is given: the folder is served as it is.
    const QString problem = m_nginx.start({{m_root.path(), 80, {}, {}, QString()}});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestWebRenderer::findsALinkAddedAfterTheLoad()
{
    // A page without a window is a hidden tab, whose timers Chromium slows
    // to once a second unless told not to: the link must be there each time.
    WebRenderer renderer;
    // Six renders with one renderer, because the link must be there each time, not only when the
    // timer happens to fire in time.
    for (int attempt = 0; attempt < 6; ++attempt) {
        const RenderedPage rendered = renderOnce(renderer, QStringLiteral("/late.html"));
        QVERIFY2(rendered.problem.isEmpty(), qPrintable(rendered.problem));
        // The rendered HTML must hold the href that the timer added; the message names the attempt
        // that failed.
        QVERIFY2(rendered.html.contains(QLatin1String("href=\"/late-link\"")),
                 qPrintable(QStringLiteral("attempt %1: %2").arg(attempt).arg(rendered.html)));
    }
}

void TestWebRenderer::keepsNothingBetweenPages()
{
    WebRenderer renderer;
    // The same renderer visits twice: a cookie or storage surviving from the first visit would
    // make the second say "cookie kept" or "storage kept".
    for (int visit = 0; visit < 2; ++visit) {
        const RenderedPage rendered = renderOnce(renderer, QStringLiteral("/memory.html"));
        QVERIFY2(rendered.problem.isEmpty(), qPrintable(rendered.problem));
        QCOMPARE(rendered.text.simplified(), QStringLiteral("no cookie no storage"));
    }
}

void TestWebRenderer::asksNobodyAnything_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("said");
    // An alert says nothing; a confirm read as false, a prompt as null and window.open as null
    // give the three words after "not".
    QTest::newRow("dialogs and a pop-up") << "/dialogs.html" << "not confirmed no answer no window";
    // The geolocation callback is never called, so only the notification answer is said.
    QTest::newRow("permissions") << "/permissions.html" << "notifications denied";
    // Only the rejected fetch says anything; the iframe adds no words.
    QTest::newRow("a local file") << "/files.html" << "no file";
}

void TestWebRenderer::asksNobodyAnything()
{
    QFETCH(QString, path);
    QFETCH(QString, said);
    WebRenderer renderer;
    const RenderedPage rendered = renderOnce(renderer, path);
    QVERIFY2(rendered.problem.isEmpty(), qPrintable(rendered.problem));
    // After simplified() the words are split on single spaces; an empty text gives one empty word.
    QStringList words = rendered.text.simplified().split(QLatin1Char(' '));
    QStringList expected = said.split(QLatin1Char(' '));
    // Callbacks may come in either order.
    words.sort();
    expected.sort();
    QVERIFY2(words == expected, qPrintable(words.join(QLatin1Char(' '))));
    // The page's address is still the one asked for.
    QCOMPARE(rendered.address, QStringLiteral("http://127.0.0.1") + path);
}

int main(int argc, char **argv)
{
    // Called before the application object, as the program itself does.
    prepareRendering();
    // A QGuiApplication is enough here, as no widget is made.
    QGuiApplication application(argc, argv);
    TestWebRenderer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webrenderer.moc"
