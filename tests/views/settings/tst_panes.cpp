/*
 * Makes whole settings panes in a window, uses their controls with mouse and keys, and checks both
 * the text on screen and the values stored. init() gives each test and data row a new settings
 * domain and empties the shared mailbox's accounts; pane() then builds a tab over those
 * preferences, use() clicks through it, and stored() reads the domain with a reader of its own.
 * Other tests skip the window and call PaneSettings or RulesPane directly. The default mail app
 * and the theme live outside that domain, so cleanup() does not undo changes to them.
 */
#include "mailbox/Mailbox.h"
#include "platform/Defaults.h"
#include "prefs/Prefs.h"
#include "views/settings/AdvancedPane.h"
#include "views/settings/PaneSettings.h"
#include "views/settings/RulesPane.h"
#include "mailto/DefaultMail.h"

#include "support/Programs.h"
#include "support/ScopedEnv.h"

#include "support/QuickWindow.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlExtensionPlugin>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QSemaphore>
#include <QThreadPool>
#include <QtQuickTest/quicktest.h>
#include <QTest>
#include <QUuid>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_SettingsPlugin)

namespace {
const QByteArray imports = "import QtQuick\nimport Tidewick.Kit\nimport Tidewick.Settings\n";

Account account(const QString &email, bool imap)
{
    Account made;
    made.email = email;
    if (imap)
        made.kind = QStringLiteral("imap");
    return made;
}
} // namespace

// The settings panes made from the real module in a window, their controls clicked with
// the pointer, each over preferences of a throwaway settings domain; what a click stores
// is read back from the file by a second reader of that domain.
class TestPanes : public QObject {
    Q_OBJECT

    QuickWindow m_window;
    // Changed by every init(); stored() and cleanup() use the current one, so a test that calls
    // init() itself has to call cleanup() first or the old domain stays behind.
    QString m_domain;
    // Owned here, while the panes and the PaneSettings and RulesPane objects get a bare pointer.
    // It must outlive the items, which is why cleanup() clears the view first.
    std::unique_ptr<Prefs> m_prefs;

    QQuickItem *pane(const QByteArray &type)
    {
        return m_window.make(type + " { width: 720; height: 2300 }",
                             {{QStringLiteral("prefs"), QVariant::fromValue<QObject *>(m_prefs.get())}});
    }
    // Clicks a switch, or opens a menu and clicks its option `option`.
    void use(const QString &control, int option)
    {
        // Rows lay out again when a control changes its face; click where it is now.
        QVERIFY(QQuickTest::qWaitForPolish(m_window.view));
        QQuickItem *item = m_window.shown(control);
        QVERIFY2(item, qPrintable(control));
        m_window.click(item);
        // A switch is done after one click; callers pass -1 for it, and for plain buttons too.
        if (option < 0)
            return;
        QTRY_VERIFY(m_window.shown(QStringLiteral("option%1").arg(option)));
        // The list has just appeared and its rows may not have their final places yet, so wait
        // once more and look the row up again for the click.
        QVERIFY(QQuickTest::qWaitForPolish(m_window.view));
        m_window.click(m_window.shown(QStringLiteral("option%1").arg(option)));
        // A list still on screen could catch the next click, so the helper waits until it has
        // gone.
        QTRY_VERIFY(!m_window.shown(QStringLiteral("option%1").arg(option)));
    }
    QVariant stored(const QString &key) const { return Defaults(m_domain).object(key); }

    // Types text as key presses, one character at a time.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            // Qt's key codes for ASCII letters and digits equal the upper-case character codes, so
            // 'n' becomes Qt::Key_N (0x4E). Other characters, such as '@', go out as Key_unknown
            // and count on the text of the event alone.
            const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, m_window.view, key, QString(c), Qt::NoModifier);
        }
    }

private slots:
    void initTestCase() { QVERIFY(m_window.open(imports, {760, 2400})); }
    void cleanupTestCase() { delete m_window.view; }
    void init()
    {
        m_domain = QStringLiteral("tst-panes-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_prefs = std::make_unique<Prefs>(Defaults(m_domain));
        // The mailbox is shared by the whole process, so accounts set by one test would show up in
        // the panes of the next.
        Mailbox::shared().setAccounts({});
    }
    void cleanup()
    {
        // Order matters: items bound to the preferences go first, then the Prefs itself, and the
        // domain last, so this Prefs can't store into it after the removal.
        clearItems(m_window.view);
        m_prefs.reset();
        Defaults::removePersistentDomain(m_domain);
    }

    void controlsStoreTheirSetting_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("before"); // a switch clicked first, or nothing
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("option"); // -1 for a switch
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        const QString none;
        const QString on;
        QTest::newRow("pane below") << QByteArray("LayoutTab") << none << "thumb below" << -1 << "readingPane" << QVariant("below");
        QTest::newRow("no pane") << QByteArray("LayoutTab") << none << "thumb none" << -1 << "readingPane" << QVariant("none");
        QTest::newRow("pane right") << QByteArray("LayoutTab") << "thumb none" << "thumb right" << -1 << "readingPane" << QVariant("right");
        // `option` is a position in the menu, not the value: 1 is "compact" here, and in the undo
        // menu 6 stores 60.
        QTest::newRow("density") << QByteArray("LayoutTab") << none << "density" << 1 << "density" << QVariant("compact");
        QTest::newRow("snippets") << QByteArray("LayoutTab") << none << "showSnippets" << -1 << "showSnippets" << QVariant(false);
        QTest::newRow("avatars") << QByteArray("LayoutTab") << none << "showAvatars" << -1 << "showAvatars" << QVariant(false);
        QTest::newRow("markers") << QByteArray("LayoutTab") << none << "importanceMarkers" << -1 << "importanceMarkers" << QVariant(true);
        QTest::newRow("sort") << QByteArray("LayoutTab") << none << "inboxSort" << 2 << "inboxSort" << QVariant("starred");
        QTest::newRow("quiet hours") << QByteArray("NotificationsTab") << none << "quietHours" << -1 << "quietHours" << QVariant(true);
        // Quiet hours are switched on first, then the hour is picked. The 24 hour options start at
        // midnight, so position 21 is also the hour 21.
        QTest::newRow("quiet from") << QByteArray("NotificationsTab") << "quietHours" << "quietStart" << 21 << "quietStart" << QVariant(21);
        QTest::newRow("quiet until") << QByteArray("NotificationsTab") << "quietHours" << "quietEnd" << 6 << "quietEnd" << QVariant(6);
        QTest::newRow("mark read") << QByteArray("ReadingTab") << none << "markReadDelay" << 2 << "markReadDelay" << QVariant(5.0);
        QTest::newRow("undo 1 min") << QByteArray("ReadingTab") << none << "undoSendSeconds" << 6 << "undoSendSeconds" << QVariant(60);
        QTest::newRow("undo off") << QByteArray("ReadingTab") << none << "undoSendSeconds" << 0 << "undoSendSeconds" << QVariant(0);
        QTest::newRow("remote images") << QByteArray("PrivacyTab") << none << "blockRemoteImages" << -1 << "blockRemoteImages" << QVariant(true);
        QTest::newRow("trackers") << QByteArray("PrivacyTab") << none << "blockTrackers" << -1 << "blockTrackers" << QVariant(false);
        QTest::newRow("logos") << QByteArray("PrivacyTab") << none << "senderLogos" << -1 << "senderLogos" << QVariant(false);
        QTest::newRow("tray") << QByteArray("GeneralTab") << none << "menuBarExtra" << -1 << "menuBarExtra" << QVariant(false);
        QTest::newRow("reply all") << QByteArray("GeneralTab") << none << "replyAll" << 1 << "replyAll" << QVariant(true);
        QTest::newRow("send and archive") << QByteArray("GeneralTab") << none << "sendAndArchive" << -1 << "sendAndArchive" << QVariant(true);
        QTest::newRow("conversations") << QByteArray("GeneralTab") << none << "conversationView" << -1 << "conversationView" << QVariant(false);
        QTest::newRow("hover") << QByteArray("GeneralTab") << none << "hoverActions" << -1 << "hoverActions" << QVariant(true);
        QTest::newRow("labels") << QByteArray("GeneralTab") << none << "buttonLabels" << 1 << "buttonLabels" << QVariant(true);
        QTest::newRow("advance") << QByteArray("AdvancedTab") << none << "autoAdvance" << 2 << "autoAdvance" << QVariant("list");
        QTest::newRow("badge") << QByteArray("AdvancedTab") << none << "dockBadge" << 2 << "dockBadge" << QVariant("off");
        QTest::newRow("single keys") << QByteArray("AdvancedTab") << none << "singleKeys" << -1 << "singleKeys" << QVariant(false);
        QTest::newRow("cache days") << QByteArray("AdvancedTab") << none << "cacheDays" << 1 << "cacheDays" << QVariant(30);
    }
    void controlsStoreTheirSetting()
    {
        QFETCH(QByteArray, type);
        QFETCH(QString, before);
        QFETCH(QString, control);
        QFETCH(int, option);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVERIFY(pane(type));
        if (!before.isEmpty())
            use(before, -1);
        use(control, option);
        // As text, because the store may hand a number back in another type than it was given.
        QCOMPARE(stored(key).toString(), value.toString());
        // Text alone can't tell the boolean true from the string "true", so both sides must be
        // booleans or neither.
        QCOMPARE(stored(key).metaType() == QMetaType::fromType<bool>(), value.metaType() == QMetaType::fromType<bool>());
    }

    // A stored option always shows as itself, never as "Choose".
    void menusShowTheStoredOption_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("title");
        // Nothing is stored in the new domain, so these titles belong to the default values; the
        // menu has to find the option matching each default.
        QTest::newRow("density") << QByteArray("LayoutTab") << "density" << "Comfortable";
        QTest::newRow("sort") << QByteArray("LayoutTab") << "inboxSort" << "Newest first";
        QTest::newRow("banners") << QByteArray("NotificationsTab") << "banners" << "All new mail";
        QTest::newRow("undo") << QByteArray("ReadingTab") << "undoSendSeconds" << "10 seconds";
        QTest::newRow("badge") << QByteArray("AdvancedTab") << "dockBadge" << "Unread in the inbox";
        QTest::newRow("advance") << QByteArray("AdvancedTab") << "autoAdvance" << "Next older message";
    }
    void menusShowTheStoredOption()
    {
        QFETCH(QByteArray, type);
        QFETCH(QString, control);
        QFETCH(QString, title);
        QVERIFY(pane(type));
        QCOMPARE(m_window.shown(control)->property("faceTitle").toString(), title);
    }

    // The default mail app through the real xdg-mime, in the run's throwaway folders;
    // then, with another app the default, through an xdg-mime that fails.
    void defaultMailApp()
    {
        // This test changes the mail handler of whoever runs it, so it stops here, before any
        // change, unless the home folder is a throwaway one.
        QVERIFY(QDir::homePath().contains(QLatin1String("tidewick-test-")));
        TIDEWICK_NEEDS("xdg-mime", "xdg-utils");
        // Runs xdg-mime and gives its trimmed output. Standard input is the null device, so the
        // program can't sit waiting for input. The exit code is not looked at.
        const auto xdgMime = [](const QStringList &arguments) {
            QProcess p;
            p.setStandardInputFile(QProcess::nullDevice());
            p.start(QStringLiteral("xdg-mime"), arguments);
            p.waitForFinished(20000);
            return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        };
        const QString mailto = QStringLiteral("x-scheme-handler/mailto");
        QVERIFY(pane("GeneralTab"));
        QVERIFY(!m_window.shown(QStringLiteral("isDefault")));
        use(QStringLiteral("makeDefault"), -1);
        QTRY_VERIFY_WITH_TIMEOUT(m_window.shown(QStringLiteral("isDefault")), 20000);
        QCOMPARE(m_window.shown(QStringLiteral("defaultRow"))->property("detail").toString(),
                 QStringLiteral("Done: email links open in Tidewick."));
        QCOMPARE(xdgMime({QStringLiteral("query"), QStringLiteral("default"), mailto}), DefaultMail::desktopId());

        // Another mail app takes the links over.
        const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        QFile other(applications + QStringLiteral("/othermail.desktop"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        // Reuses the app's own desktopEntry() with another program path; the different file name
        // is what makes it another app to xdg-mime.
        other.write(DefaultMail::desktopEntry(QStringLiteral("/usr/bin/true")).toUtf8());
        other.close();
        xdgMime({QStringLiteral("default"), QStringLiteral("othermail.desktop"), mailto});
        // Takes the first pane away and starts afresh, so the pane made below reads the new
        // default instead of showing the state the first one reached.
        cleanup();
        init();
        QTemporaryDir bin;
        QFile broken(bin.filePath(QStringLiteral("xdg-mime")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("#!/bin/sh\necho 'no mime database here' >&2\nexit 4\n");
        broken.close();
        // The search along PATH passes over files that can't be executed, so without this the real
        // xdg-mime would run.
        broken.setPermissions(broken.permissions() | QFileDevice::ExeUser);
        QVERIFY(pane("GeneralTab"));
        QCOMPARE(m_window.shown(QStringLiteral("defaultRow"))->property("detail").toString(),
                 QStringLiteral("Email links on this computer open in another app."));
        // Put in front only after the pane has read the current state with the real xdg-mime, so
        // that just the change meets the failing script. The rest of PATH stays behind it.
        const ScopedEnv env{{"PATH", ScopedEnv::prepended("PATH", bin.path())}};
        use(QStringLiteral("makeDefault"), -1);
        QTRY_VERIFY_WITH_TIMEOUT(m_window.shown(QStringLiteral("defaultRow"))->property("detail").toString().startsWith(QLatin1String("Couldn't")), 20000);
        const QString detail = m_window.shown(QStringLiteral("defaultRow"))->property("detail").toString();
        // The fixed opening is 20 characters long, so a size above 20 means that a reason follows
        // it.
        QVERIFY2(detail.startsWith(QLatin1String("Couldn't change it: ")) && detail.size() > 20, qPrintable(detail));
        QVERIFY(m_window.shown(QStringLiteral("makeDefault")));
        QVERIFY(!m_window.shown(QStringLiteral("isDefault")));
    }

    // One menu stands over two stored flags. Position 2 sets notifyOff; position 1 clears it and
    // sets notifyOnlyImportant, and the title shown is worked out from the pair.
    void bannersForSetsBothFlags()
    {
        QVERIFY(pane("NotificationsTab"));
        use(QStringLiteral("banners"), 2);
        QCOMPARE(stored(QStringLiteral("notifyOff")), QVariant(true));
        use(QStringLiteral("banners"), 1);
        QCOMPARE(stored(QStringLiteral("notifyOff")), QVariant(false));
        QCOMPARE(stored(QStringLiteral("notifyOnlyImportant")), QVariant(true));
        QCOMPARE(m_window.shown(QStringLiteral("banners"))->property("faceTitle").toString(), QStringLiteral("Only important mail"));
        // Both flags stored on read as Off.
        m_prefs->setNotifyOff(true);
        QCOMPARE(m_window.shown(QStringLiteral("banners"))->property("faceTitle").toString(), QStringLiteral("Off"));
    }

    void accountSwitchesStoreBothWays()
    {
        Mailbox::shared().setAccounts({account(QStringLiteral("ann@example.org"), true)});
        QVERIFY(pane("NotificationsTab"));
        const QString name = QStringLiteral("notify ann@example.org");
        // No entry is stored yet, and a missing entry means on.
        QCOMPARE(m_window.shown(name)->property("on").toBool(), true);
        use(name, -1);
        QCOMPARE(stored(QStringLiteral("notifyAccounts")).toMap(), (QVariantMap{{QStringLiteral("ann@example.org"), false}}));
        use(name, -1);
        // Switching back on stores true for the address instead of removing it.
        QCOMPARE(stored(QStringLiteral("notifyAccounts")).toMap(), (QVariantMap{{QStringLiteral("ann@example.org"), true}}));
    }

    // The quiet-hours titles: the locale's short time; an hour the clocks skip shows the
    // next time that exists.
    void hourTitles_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("title");
        QTest::newRow("12-hour") << 22 << QDate(2026, 6, 1) << QByteArray("Europe/Berlin") << "en_US" << "10:00 PM";
        QTest::newRow("24-hour") << 22 << QDate(2026, 6, 1) << QByteArray("Europe/Berlin") << "de_DE" << "22:00";
        QTest::newRow("midnight") << 0 << QDate(2026, 6, 1) << QByteArray("Europe/Berlin") << "de_DE" << "00:00";
        // On this day Berlin's clocks jump from 02:00 to 03:00, so hour 2 does not exist and its
        // title is 03:00.
        QTest::newRow("skipped") << 2 << QDate(2026, 3, 29) << QByteArray("Europe/Berlin") << "de_DE" << "03:00";
        QTest::newRow("doubled") << 2 << QDate(2026, 10, 25) << QByteArray("Europe/Berlin") << "de_DE" << "02:00";
    }
    void hourTitles()
    {
        QFETCH(int, hour);
        QFETCH(QDate, day);
        QFETCH(QByteArray, zone);
        QFETCH(QString, locale);
        QFETCH(QString, title);
        // Locale data may put a narrow no-break space or a plain one before PM. Both are taken out
        // of the result, so "10:00 PM" is compared as "10:00PM".
        QCOMPARE(PaneSettings::hourTitle(hour, day, QTimeZone(zone), QLocale(locale)).remove(u'\u202f').replace(u' ', QString()),
                 title.remove(u' '));
    }

    void hourOptionsCarryTheSunByDay()
    {
        PaneSettings settings;
        // The position in the list is the hour itself; the checks sit on both sides of the two
        // changes, 6 to 7 and 18 to 19.
        const QVariantList options = settings.hourOptions();
        QCOMPARE(options.size(), 24);
        const auto icon = [&](int hour) { return options[hour].toMap()[QStringLiteral("icon")].toMap()[QStringLiteral("name")]; };
        QCOMPARE(icon(6), QVariant("moon"));
        QCOMPARE(icon(7), QVariant("sun.max"));
        QCOMPARE(icon(18), QVariant("sun.max"));
        QCOMPARE(icon(19), QVariant("moon"));
    }

    void textSizeAtItsEnds_data()
    {
        QTest::addColumn<double>("at"); // where on the slider, 0 to 1
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("percent");
        QTest::newRow("smallest") << 0.0 << 0.85 << "85%";
        QTest::newRow("largest") << 1.0 << 1.4 << "140%";
    }
    void textSizeAtItsEnds()
    {
        QFETCH(double, at);
        QFETCH(double, scale);
        QFETCH(QString, percent);
        QVERIFY(pane("ReadingTab"));
        QCOMPARE(m_window.shown(QStringLiteral("textPercent"))->property("text").toString(), QStringLiteral("100%"));
        QQuickItem *slider = m_window.shown(QStringLiteral("textScale"));
        // One pixel inside either edge, so the click still hits the slider: x is 1 at the low end
        // and width - 1 at the high end. The value must come out exactly at the end all the same.
        m_window.click(slider, QPointF(at * slider->width() + (at == 0 ? 1 : -1), slider->height() / 2));
        QCOMPARE(stored(QStringLiteral("textScale")).toDouble(), scale);
        QCOMPARE(m_window.shown(QStringLiteral("textPercent"))->property("text").toString(), percent);
    }

    void percentRoundsHalvesAway()
    {
        // 1.15 * 100 is slightly below 115 in floating point, so cutting off the decimals would
        // give 114.
        QCOMPARE(PaneSettings::percent(1.15), QStringLiteral("115%"));
        QCOMPARE(PaneSettings::percent(1.0), QStringLiteral("100%"));
        QCOMPARE(PaneSettings::percent(0.855), QStringLiteral("86%"));
    }

    // No empty parentheses when the build has no number.
    void versionLineNamesTheBuildOnlyWhenThereIsOne()
    {
        QCOMPARE(PaneSettings::versionLine(QStringLiteral("0.1.0"), {}), QStringLiteral("Tidewick 0.1.0"));
        QCOMPARE(PaneSettings::versionLine(QStringLiteral("0.1.0"), QStringLiteral("412")), QStringLiteral("Tidewick 0.1.0 (412)"));
        QVERIFY2(!PaneSettings::version().contains(u'('), qPrintable(PaneSettings::version()));
    }

    void templatesAreAddedNamedAndDeleted()
    {
        QVERIFY(pane("ReadingTab"));
        QVERIFY(m_window.shown(QStringLiteral("newTemplate")));
        use(QStringLiteral("newTemplate"), -1);
        QCOMPARE(m_prefs->templates().size(), 1);
        QQuickItem *name = m_window.shown(QStringLiteral("templateName"));
        QVERIFY(name);
        m_window.click(name);
        // Each letter is stored as it is typed. If that rebuilt the list of templates, the field
        // would be replaced and lose the focus after the first letter.
        type(QStringLiteral("Thanks"));
        QCOMPARE(m_prefs->templates()[0].name, QStringLiteral("Thanks"));
        QVERIFY(stored(QStringLiteral("templates")).toString().contains(QStringLiteral("Thanks")) ||
                stored(QStringLiteral("templates")).toByteArray().contains("Thanks"));
        // Typing kept the field: it still has the keyboard.
        QVERIFY(name->hasActiveFocus());
        // Deleting takes a second click: keepTemplate backs out, while confirmDeleteTemplate
        // removes the entry.
        use(QStringLiteral("deleteTemplate"), -1);
        use(QStringLiteral("keepTemplate"), -1);
        QCOMPARE(m_prefs->templates().size(), 1);
        use(QStringLiteral("deleteTemplate"), -1);
        use(QStringLiteral("confirmDeleteTemplate"), -1);
        QVERIFY(m_prefs->templates().isEmpty());
    }

    void typingIntoADeletedTemplateDoesNotRecreateIt()
    {
        PaneSettings settings;
        settings.setPrefs(m_prefs.get());
        settings.addTemplate();
        const QString id = settings.templateIds().value(0);
        settings.setTemplateText(id, QStringLiteral("name"), QStringLiteral("Tha"));
        settings.removeTemplate(id);
        // A field may still send its last edit when its template has gone. An unknown id must be
        // ignored, not turned into a new entry, and reading it gives an empty string.
        settings.setTemplateText(id, QStringLiteral("name"), QStringLiteral("Than"));
        settings.setTemplateText(id, QStringLiteral("html"), QStringLiteral("<p>x</p>"));
        QVERIFY(m_prefs->templates().isEmpty());
        QCOMPARE(settings.templateText(id, QStringLiteral("name")), QString());
    }

    // vacationUntil holds the first moment after the absence, so the last day is the day before
    // it.
    void outOfOfficeMovesAPastEndAWeekOn()
    {
        m_prefs->installRules(Mailbox::shared());
        m_prefs->setVacationUntil(QDateTime::currentDateTimeUtc().addDays(-3));
        QVERIFY(pane("GeneralTab"));
        QVERIFY(!m_window.shown(QStringLiteral("lastDay")));
        use(QStringLiteral("vacationOn"), -1);
        QCOMPARE(stored(QStringLiteral("vacationOn")), QVariant(true));
        const QDate weekOn = QDate::currentDate().addDays(7);
        // The old end was three days ago, so switching on moves it: with today the 10th, the last
        // day becomes the 17th and the stored end is the start of the 18th.
        QCOMPARE(m_prefs->vacationUntil(), QDate::currentDate().addDays(8).startOfDay());
        QCOMPARE(m_window.shown(QStringLiteral("lastDay"))->property("date").toDateTime().date(), weekOn);
        // A last day chosen stores the start of the next day.
        PaneSettings settings;
        settings.setPrefs(m_prefs.get());
        // The time of day is dropped: 6 May at 15:30 is stored as 7 May 00:00, and lastDay() goes
        // back to 6 May.
        settings.setLastDay(QDateTime(QDate(2031, 5, 6), QTime(15, 30)));
        QCOMPARE(m_prefs->vacationUntil(), QDate(2031, 5, 7).startOfDay());
        QCOMPARE(settings.lastDay().date(), QDate(2031, 5, 6));
    }

    void labelSwitchesStoreTheirIds()
    {
        PaneSettings settings;
        settings.setPrefs(m_prefs.get());
        // An id joins the account and the label, so the two Work labels stay apart. The list holds
        // what is hidden, so showing bob's again takes its id out.
        settings.setLabelShown(QStringLiteral("ann@example.org|Work"), false);
        settings.setLabelShown(QStringLiteral("bob@example.org|Work"), false);
        settings.setLabelShown(QStringLiteral("bob@example.org|Work"), true);
        QCOMPARE(stored(QStringLiteral("hiddenLabels")).toStringList(), QStringList{QStringLiteral("ann@example.org|Work")});
        QVERIFY(!settings.labelShown(QStringLiteral("ann@example.org|Work")));
        QVERIFY(settings.labelShown(QStringLiteral("bob@example.org|Work")));
    }

    void pillsMoveAndHide()
    {
        // The pills group shows while this is on, so it is set before the pane is made; at the
        // end, turning it off must hide the group in the open pane.
        m_prefs->setAiEnabled(true);
        QVERIFY(pane("LayoutTab"));
        QVERIFY(m_window.shown(QStringLiteral("pillsGroup")));
        QVERIFY(!m_window.shown(QStringLiteral("up important"))->isEnabled());
        QVERIFY(!m_window.shown(QStringLiteral("down other"))->isEnabled());
        use(QStringLiteral("up receipts"), -1);
        // One step up swaps receipts with newsletters, and the whole order is stored, not just the
        // moved entry.
        QCOMPARE(stored(QStringLiteral("pillOrder")).toStringList(),
                 (QStringList{"important", "receipts", "newsletters", "other"}));
        use(QStringLiteral("show newsletters"), -1);
        QCOMPARE(stored(QStringLiteral("hiddenPills")).toStringList(), QStringList{QStringLiteral("newsletters")});
        m_prefs->setAiEnabled(false);
        QVERIFY(!m_window.shown(QStringLiteral("pillsGroup")));
    }

    void themeRowsSetTheAppearance()
    {
        QVERIFY(pane("LayoutTab"));
        use(QStringLiteral("theme dark"), -1);
        // The theme is kept in the shared mailbox and in Defaults::standard(), not in the test's
        // domain, so the later click on auto also keeps dark from carrying over to other tests.
        QCOMPARE(Mailbox::shared().theme(), Theme::dark);
        QCOMPARE(Defaults::standard().string(QStringLiteral("theme")), QStringLiteral("dark"));
        use(QStringLiteral("theme auto"), -1);
        QCOMPARE(Mailbox::shared().theme(), Theme::autoTheme);
    }

    void anActionChangeResetsTheValue()
    {
        RulesPane rules;
        rules.setPrefs(m_prefs.get());
        rules.addRule();
        const QString id = rules.ids().value(0);
        // The value means something else for each action: a label's name for label, a category for
        // category, nothing for archive. A change of action therefore puts in that action's
        // starting value.
        rules.setAction(id, QStringLiteral("label"));
        rules.setValue(id, QStringLiteral("Receipts"));
        rules.setAction(id, QStringLiteral("label")); // the same action keeps the value
        QCOMPARE(rules.rule(id)[QStringLiteral("value")], QVariant("Receipts"));
        rules.setAction(id, QStringLiteral("category"));
        QCOMPARE(rules.rule(id)[QStringLiteral("value")], QVariant("important"));
        rules.setAction(id, QStringLiteral("archive"));
        QCOMPARE(rules.rule(id)[QStringLiteral("value")], QVariant(""));
        // The condition text survives a switch to "Has attachment" and back.
        rules.setText(id, QStringLiteral("news"));
        rules.setField(id, QStringLiteral("attachment"));
        rules.setField(id, QStringLiteral("from"));
        QCOMPARE(rules.rule(id)[QStringLiteral("text")], QVariant("news"));
        QVERIFY(stored(QStringLiteral("rules")).isValid());
    }

    void blockedEntries_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("entry"); // empty: refused, the text stays
        QTest::newRow("domain") << "Example.ORG" << "@example.org";
        // A domain is stored with an @ in front and an address without one, both in lower case.
        QTest::newRow("domain entry") << "@Example.org" << "@example.org";
        QTest::newRow("display name") << "Ann <Ann@X.org>" << "ann@x.org";
        QTest::newRow("address") << " bob@example.org " << "bob@example.org";
        QTest::newRow("subdomain") << "mail.example.co.uk" << "@mail.example.co.uk";
        // A domain needs a dot with something on both sides, so "@com", "@.com" and "example." are
        // refused; otherwise one entry could stand for a whole top-level domain.
        QTest::newRow("at tld") << "@com" << "";
        QTest::newRow("at dot tld") << "@.com" << "";
        QTest::newRow("word") << "com" << "";
        QTest::newRow("dot tld") << ".com" << "";
        QTest::newRow("trailing dot") << "example." << "";
        QTest::newRow("no local part") << "@" << "";
        QTest::newRow("no domain") << "ann@" << "";
        QTest::newRow("two ats") << "a@b@c.org" << "";
    }
    void blockedEntries()
    {
        QFETCH(QString, typed);
        QFETCH(QString, entry);
        QCOMPARE(RulesPane::entryFor(typed), entry);
    }

    void blockingThroughTheField()
    {
        QVERIFY(pane("RulesTab"));
        QQuickItem *field = m_window.shown(QStringLiteral("blockField"));
        QQuickItem *block = m_window.shown(QStringLiteral("block"));
        m_window.click(field);
        type(QStringLiteral("@com"));
        // While the text is no valid entry, neither the button nor Return may act, and the text
        // stays for correction.
        QVERIFY(!block->isEnabled());
        QTest::keyClick(m_window.view, Qt::Key_Return);
        QCOMPARE(field->property("text").toString(), QStringLiteral("@com"));
        QVERIFY(m_prefs->blocked().isEmpty());
        field->setProperty("text", QString());
        m_window.click(field);
        type(QStringLiteral("Example.ORG"));
        QVERIFY(block->isEnabled());
        QTest::keyClick(m_window.view, Qt::Key_Return);
        QCOMPARE(field->property("text").toString(), QString());
        QCOMPARE(stored(QStringLiteral("blocked")).toStringList(), QStringList{QStringLiteral("@example.org")});
        // Unblocking asks once more.
        use(QStringLiteral("unblock @example.org"), -1);
        QCOMPARE(m_prefs->blocked().size(), 1);
        use(QStringLiteral("confirmUnblock @example.org"), -1);
        QVERIFY(stored(QStringLiteral("blocked")).toStringList().isEmpty());
    }

    void rulesAreAddedAndDeletedInPlace()
    {
        QVERIFY(pane("RulesTab"));
        QVERIFY(!m_window.shown(QStringLiteral("runNow"))->isEnabled());
        use(QStringLiteral("addRule"), -1);
        use(QStringLiteral("addRule"), -1);
        QCOMPARE(m_prefs->rules().size(), 2);
        QVERIFY(m_window.shown(QStringLiteral("runNow"))->isEnabled());
        // Both rules have controls of the same names, so the searches for the text field and the
        // delete buttons start from the first rule's item.
        QQuickItem *first = m_window.shown(QStringLiteral("rule 0"));
        m_window.click(m_window.shown(QStringLiteral("text"), first));
        type(QStringLiteral("news"));
        QCOMPARE(m_prefs->rules()[0].text, QStringLiteral("news"));
        // use() searches the whole window and meets the first rule's menu first. Option 3 is the
        // category action, whose starting value is "important".
        use(QStringLiteral("action"), 3);
        QCOMPARE(m_prefs->rules()[0].value, QStringLiteral("important"));
        QVERIFY(m_window.shown(QStringLiteral("category"), first));
        m_window.click(m_window.shown(QStringLiteral("deleteRule"), first));
        m_window.click(m_window.shown(QStringLiteral("confirmDeleteRule"), first));
        QCOMPARE(m_prefs->rules().size(), 1);
        // The rule left has no text, so it is the second one; the deleted rule held "news".
        QVERIFY(m_prefs->rules()[0].text.isEmpty());
    }
    // A pane closed while its figures are still being read: the read ends later and must
    // touch nothing of the gone pane. The pool is held busy so the read ends after the delete.
    void advancedPaneGoneBeforeItsFiguresArrive()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        // Lives on the stack while the jobs hold a reference to it, which is why waitForDone()
        // comes before the end of the test.
        QSemaphore release;
        // One blocking job per thread fills the pool, so the work that refresh() starts has to
        // queue behind them.
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([&release] { release.acquire(); });
        auto *pane = new AdvancedPane;
        pane->refresh();
        delete pane;
        release.release(pool->maxThreadCount());
        QVERIFY(pool->waitForDone(20000));
        // The result may come back as an event posted to this thread. Delivering it now brings out
        // any use of the deleted pane inside this test.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(TestPanes)
#include "tst_panes.moc"
