// The body's text side and the view's decisions that need no web page: the tracker
// addresses, the document, the key and zoom, the height rules, the part of a tall body
// the engine draws, and where links go.
#include "views/reader/BodyCoordinator.h"
#include "views/reader/BodySpan.h"
#include "rich/MessageBody.h"

#include <QSignalSpy>
#include <QTest>

// Checks the message body's pure decisions by calling them directly and comparing results, with no
// web page loaded. Most tests are tables: a slot ending in _data fills the rows, and the slot of
// the same name runs once per row. The height and link tests instead drive a BodyCoordinator
// through a sequence of calls, where each check depends on the reports or links before it. The
// composer is the one piece of state set outside an object, so the test that installs it also
// takes it away.
class TestMessageBodyText : public QObject
{
    Q_OBJECT

private slots:
    void trackers_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("tracker");
        // Each known service, then the address forms, then look-alikes that stay.
        QTest::newRow("mailing list") << R"(<img src="https://acme.us4.list-manage.com/track/open.php?u=1">)" << true;
        QTest::newRow("mail tracker") << R"(<img src="https://mailtrack.io/trace/mail/abc.png">)" << true;
        QTest::newRow("product analytics") << R"(<img src="https://api.mixpanel.com/track?d=1">)" << true;
        QTest::newRow("delivery") << R"(<img src="https://u123.ct.sendgrid.net/wf/open?upn=x">)" << true;
        QTest::newRow("newsletter") << R"(<img src="https://open.convertkit-mail2.com/abc">)" << true;
        QTest::newRow("sales mail") << R"(<img src="https://t.sidekickopen70.com/e1t/o/abc">)" << true;
        QTest::newRow("transactional") << R"(<img src="https://mandrillapp.com/track/open.php?u=9">)" << true;
        QTest::newRow("web analytics") << R"(<img src="https://www.google-analytics.com/collect?v=1&t=event">)" << true;
        QTest::newRow("links host") << R"(<img src="https://links.shop.example/e/open?x=2">)" << true;
        QTest::newRow("pixel host") << R"(<img src="https://pixel.example.net/a.gif">)" << true;
        QTest::newRow("beacon path") << R"(<img src="https://example.net/beacon?id=3">)" << true;
        // The address ends right after the word and the quotes are single, so neither a following
        // slash nor double quotes may be required.
        QTest::newRow("pixel path at end") << R"(<img src='https://example.net/pixel'>)" << true;
        // Tag and attribute names are matched in either case, and a size counts with or without
        // quotes.
        QTest::newRow("upper-case 1x1") << R"(<IMG SRC="https://example.net/a.gif" WIDTH=1 HEIGHT="1">)" << true;
        QTest::newRow("visibility hidden") << R"(<img src="https://example.net/a.png" style="visibility : hidden">)" << true;
        // The host alone does not condemn an image: the same service's open-tracking address above
        // is a tracker, its logo is not.
        QTest::newRow("list site page") << R"(<img src="https://list-manage.com/images/logo.png">)" << false;
        // "pixel" has to be a whole part of the host name, not the start of a longer word; the
        // next row asks the same of the path.
        QTest::newRow("pixelated host") << R"(<img src="https://pixelartists.example/cat.png">)" << false;
        QTest::newRow("pixels path") << R"(<img src="https://example.net/pixels/cat.png">)" << false;
        // One tiny side is not enough: a 1 by 100 image may be a visible rule.
        QTest::newRow("one wide, tall") << R"(<img src="https://example.net/a.png" width="1" height="100">)" << false;
        // Both values start with a 1 but neither means one pixel, so reading just the leading
        // digits would go wrong here.
        QTest::newRow("1.5 and 1%") << R"(<img src="https://example.net/a.png" width="1.5" height="1%">)" << false;
        // "max-width:1px" contains "width:1px", so a plain text search would take this image for a
        // tracker.
        QTest::newRow("max-width") << R"(<img src="https://example.net/a.png" style="max-width:1px;max-height:1px">)" << false;
    }
    void trackers()
    {
        QFETCH(QString, tag);
        QFETCH(bool, tracker);
        QCOMPARE(MessageBody::isTracker(tag), tracker);
    }

    void stripKeepsTheRestInPlace()
    {
        const auto out = MessageBody::stripTrackers(QStringLiteral(
            "<p>a</p><img src=\"https://example.net/pixel.gif\"><b>b</b><img src=\"cid:x\"><img width=0 height=0>"));
        // The pixel address and the 0 by 0 image go; the inline cid: image stays, and the markup
        // around them is unchanged.
        QCOMPARE(out.trackers, 2);
        QCOMPARE(out.html, QStringLiteral("<p>a</p><b>b</b><img src=\"cid:x\">"));
    }

    void document()
    {
        const QString blocked = MessageBody::document(QStringLiteral("<p>x</p>"), false, true);
        const QString allowed = MessageBody::document(QStringLiteral("<p>x</p>"), false, false);
        // Pins the policy's exact length, so an edit to its wording has to be made here too.
        QCOMPARE(MessageBody::blockingPolicy().size(), 152);
        QVERIFY(blocked.startsWith(QStringLiteral("<html class=\"light\"><head><meta http-equiv=\"Content-Security-Policy\"")));
        // Taking the policy out of the blocked document leaves the allowed one, so blocking
        // changes nothing else in the page.
        QCOMPARE(QString(blocked).remove(MessageBody::blockingPolicy()), allowed);
        QVERIFY(allowed.startsWith(QStringLiteral("<html class=\"light\"><head><meta name=\"color-scheme\" content=\"light\"><style>\nhtml, body {")));
        QVERIFY(allowed.endsWith(QStringLiteral("table { max-width: 100% !important; }\n</style></head><body><div id=\"tidewick-root\"><p>x</p></div></body></html>")));
        const QString dark = MessageBody::document(QStringLiteral("<p>x</p>"), true, false);
        QVERIFY(dark.startsWith(QStringLiteral("<html class=\"dark\"><head><meta name=\"color-scheme\" content=\"dark\">")));
    }

    void keyAndZoom_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("key");
        // The zoom is held between 0.85 and 1.4 while the key keeps the scale as given: 0.5 zooms
        // at 0.85 but its key says 0.5.
        QTest::newRow("below") << 0.5 << 0.85 << "lb0.5";
        QTest::newRow("inside") << 1.15 << 1.15 << "lb1.15";
        QTest::newRow("above") << 2.0 << 1.4 << "lb2";
        // Not-a-number falls to the lower bound instead of passing through as a zoom.
        QTest::newRow("not a number") << qQNaN() << 0.85 << "lbnan";
    }
    void keyAndZoom()
    {
        QFETCH(double, scale);
        QFETCH(double, zoom);
        QFETCH(QString, key);
        QCOMPARE(MessageBody::zoom(scale), zoom);
        QCOMPARE(MessageBody::key(false, true, scale), key);
        // The first flag picks l or d, the second b or a, so a change of either gives a different
        // key.
        QCOMPARE(MessageBody::key(true, false, 1.0), QStringLiteral("da1"));
    }

    // Reports in CSS pixels become heights: + 16, at most 20 changes a load, and past
    // that the latest height once the page goes quiet; past the cap the view scrolls.
    void heights()
    {
        BodyCoordinator body;
        QSignalSpy changed(&body, &BodyCoordinator::heightChanged);
        body.report(500);
        QCOMPARE(body.height(), 516.0);
        // Zero, a negative number, a string and a change of a single pixel are all ignored: the
        // height stays at 500 + 16 and the update count at 1.
        for (const QVariant &ignored : {QVariant(0), QVariant(-4), QVariant(QStringLiteral("700")), QVariant(501)})
            body.report(ignored);
        QCOMPARE(body.height(), 516.0);
        QCOMPARE(body.updates(), 1);
        // The second update: the height stops at the cap, while contentHeight keeps the full 30000
        // + 16.
        body.report(30000);
        QCOMPARE(body.height(), BodyCoordinator::maxHeight);
        QVERIFY(body.capped());
        QCOMPARE(body.contentHeight(), 30016.0);
        // These 18 reports and the two before them use up the 20 updates; the last one gives 2000
        // + 16.
        for (int i = 3; i <= 20; ++i)
            body.report(100 * i);
        QCOMPARE(body.updates(), 20);
        QCOMPARE(body.height(), 2016.0);
        body.report(5000);
        body.report(6000);
        QCOMPARE(body.height(), 2016.0);
        // 5000 is never applied: once the reports stop, the latest one gives 6000 + 16, and it
        // does not add to the update count.
        QTRY_COMPARE(body.height(), 6016.0);
        QCOMPARE(body.updates(), 20);
        QVERIFY(!body.capped());
    }

    // The engine's view over a tall body: a viewport (500 px here) with a margin above and
    // below, kept while the viewport stays clear of its edges, else centred on it.
    void spans_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("nowTop");
        QTest::addColumn<double>("nowSpan");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("span");
        // The rows with plain numbers put the margin at 256, as 500 - 244, which makes this 1012.
        // Changing the margin means working out those rows again.
        const double span = 500 + 2 * BodySpan::margin;
        // At 800 px the body is shorter than the 1012 px view, so the view takes the whole body.
        QTest::newRow("short body: all of it") << 0.0 << 800.0 << 1.0 << 0.0 << 0.0 << 0.0 << 800.0;
        QTest::newRow("first place, at the top") << -40.0 << 6000.0 << 1.0 << 0.0 << 0.0 << 0.0 << span;
        // The view covers 100 to 1112 and the viewport 300 to 800, leaving 200 px above and 312
        // below: enough to stay put.
        QTest::newRow("viewport clear of the edges: kept") << 300.0 << 6000.0 << 1.0 << 100.0 << span << 100.0 << span;
        // The viewport ends at 1000, 12 px short of the view's end at 1012, so the view moves to
        // 500 - 256 = 244.
        QTest::newRow("near the lower edge: centred") << 500.0 << 6000.0 << 1.0 << 0.0 << span << 244.0 << span;
        QTest::newRow("near the upper edge: centred") << 1100.0 << 6000.0 << 1.0 << 1000.0 << span << 844.0 << span;
        QTest::newRow("at the top, the upper edge is the body's") << 0.0 << 6000.0 << 1.0 << 0.0 << span << 0.0 << span;
        // Centring would give 5344, but the view would then run past the body, so its top is held
        // at 6000 - 1012 = 4988.
        QTest::newRow("far jump to the end: flush with it") << 5600.0 << 6000.0 << 1.0 << 0.0 << span << 6000.0 - span << span;
        QTest::newRow("at the end, the lower edge is the body's") << 5500.0 << 6000.0 << 1.0 << 6000.0 - span << span << 6000.0 - span << span;
        // Nothing of the body is in sight, so there is no reason to move the view; the same goes
        // for a viewport above it.
        QTest::newRow("viewport past the body: kept") << 7000.0 << 6000.0 << 1.0 << 100.0 << span << 100.0 << span;
        QTest::newRow("viewport above the body: kept") << -900.0 << 6000.0 << 1.0 << 100.0 << span << 100.0 << span;
        // 244 / 1.4 is 174.3 CSS pixels; rounded down to 174 and scaled back, that is 243.6.
        QTest::newRow("zoomed: a whole CSS pixel") << 500.0 << 6000.0 << 1.4 << 0.0 << span << 243.6 << span;
        // The old span of 812 belongs to a viewport of another height, so the place is not kept
        // although the viewport lies well inside it: 300 - 256 = 44.
        QTest::newRow("new viewport height: placed anew") << 300.0 << 6000.0 << 1.0 << 100.0 << span - 200 << 44.0 << span;
    }
    void spans()
    {
        QFETCH(double, from);
        QFETCH(double, height);
        QFETCH(double, zoom);
        QFETCH(double, nowTop);
        QFETCH(double, nowSpan);
        QFETCH(double, top);
        QFETCH(double, span);
        const BodySpan::Window placed = BodySpan::place(from, from + 500, height, zoom, {nowTop, nowSpan});
        QCOMPARE(placed.top, top);
        QCOMPARE(placed.span, span);
        // A place once taken holds: the view does not move again for the same viewport.
        QCOMPARE(BodySpan::place(from, from + 500, height, zoom, placed), placed);
    }

    void routes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<BodyCoordinator::Route>("route");
        QTest::newRow("https") << "https://example.com/a?b=c" << BodyCoordinator::Route::Browser;
        // QUrl lower-cases the scheme, so capitals in a mail's link make no difference.
        QTest::newRow("http") << "HTTP://example.com/" << BodyCoordinator::Route::Browser;
        QTest::newRow("mailto") << "mailto:a@example.com?subject=x" << BodyCoordinator::Route::Composer;
        QTest::newRow("file") << "file:///etc/passwd" << BodyCoordinator::Route::Refused;
        QTest::newRow("smb") << "smb://server/share/run.exe" << BodyCoordinator::Route::Refused;
        QTest::newRow("app scheme") << "steam://run/123" << BodyCoordinator::Route::Refused;
        QTest::newRow("javascript") << "javascript:alert(1)" << BodyCoordinator::Route::Refused;
        // The scheme alone is not enough: a web address without a host is refused.
        QTest::newRow("https without host") << "https:/path" << BodyCoordinator::Route::Refused;
    }
    void routes()
    {
        QFETCH(QString, url);
        QFETCH(BodyCoordinator::Route, route);
        QCOMPARE(BodyCoordinator::route(QUrl(url)), route);
    }

    void mailtoGoesToTheComposer()
    {
        BodyCoordinator body;
        QSignalSpy refused(&body, &BodyCoordinator::refused);
        body.openLink(QUrl(QStringLiteral("mailto:a@example.com")));
        QCOMPARE(refused.count(), 1); // no composer yet: said, not swallowed
        QUrl composed;
        BodyCoordinator::setComposer([&](const QUrl &url) { composed = url; });
        body.openLink(QUrl(QStringLiteral("mailto:a@example.com")));
        // The composer is shared and refers to a local variable here, so it is cleared before the
        // test returns.
        BodyCoordinator::setComposer({});
        QCOMPARE(composed, QUrl(QStringLiteral("mailto:a@example.com")));
        QCOMPARE(refused.count(), 1);
        // Navigation is turned down even for an https address, which routes() would send to the
        // browser, so the link does not replace the message in the view.
        QVERIFY(!body.allowNavigation(QUrl(QStringLiteral("https://example.com/")), false));
    }
};

QTEST_GUILESS_MAIN(TestMessageBodyText)
#include "tst_messagebody_text.moc"
