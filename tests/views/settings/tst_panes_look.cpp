// The settings window as a new user tries it: every sidebar row opens its pane, and a
// picture of each pane at text scale 1.0 and 1.4, read back by OCR, shows the titles of
// the groups in view whole. TIDEWICK_SHOTS names a folder to keep the pictures in.
#include "mailbox/Mailbox.h"
#include "prefs/Prefs.h"
#include "views/settings/SettingsRouter.h"

#include "support/Ocr.h"
#include "support/Programs.h"
#include "support/QuickWindow.h"

#include <QDir>
#include <QProcess>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

// Runs one data-driven test over the built settings panes at two text scales. It clicks the
// sidebar row, checks the stored tab and the header, collects the group titles from the live item
// tree, then grabs the window and looks for the words of those titles in the OCR text. One view
// serves all rows, so a pane opens in place of the one before it.
Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_SettingsPlugin)

namespace {

// Letters and digits only, in upper case: what OCR and a title have in common.
QString bare(const QString &text)
{
    // For example, "Time zone" becomes "TIMEZONE". Dropping the spaces also lets a word match when
    // OCR has split it in two.
    return text.toUpper().remove(QRegularExpression(QStringLiteral("[^A-Z0-9]")));
}

// Walks the tree depth first and skips whatever lies under a hidden item. The pane is passed down
// unchanged because positions are measured against it.
void groupTitles(QQuickItem *item, QQuickItem *pane, QStringList &titles)
{
    if (!item->isVisible())
        return;
    const QString title = item->property("title").toString();
    // A group: a titled column holding its card; only those whose title is in view.
    if (!title.isEmpty() && item->property("footer").isValid()) {
        const QPointF top = item->mapToItem(pane, QPointF(0, 0));
        // The 20 leaves room for the title's own line: in a pane 600 high, a title at 579 counts
        // and one at 580 does not.
        if (top.y() >= 0 && top.y() + 20 < pane->height())
            titles << title;
    }
    for (QQuickItem *child : item->childItems())
        groupTitles(child, pane, titles);
}

} // namespace

class TestPanesLook : public QObject {
    Q_OBJECT

    QQuickView *view = nullptr;
    QTemporaryDir scratch;

    QQuickItem *named(const QString &name, QQuickItem *under = nullptr) const
    {
        return drawnItem(under ? under : view->rootObject(), name, false);
    }

private slots:
    void initTestCase()
    {
        TIDEWICK_NEEDS("tesseract", "tesseract-ocr");
        Account account;
        account.email = QStringLiteral("ann@example.org");
        account.kind = QStringLiteral("imap");
        Mailbox::shared().setAccounts({account});
        view = new QQuickView;
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(980, 720);
        view->setSource(QUrl(QStringLiteral("qrc:/Tidewick/Settings/SettingsView.qml")));
        QVERIFY(view->rootObject());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }
    void cleanupTestCase() { delete view; }

    void everyRowOpensItsPane_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        // Scale is the outer loop, so the panes all run at 1.0 before any runs at 1.4.
        for (const double scale : {1.0, 1.4})
            for (const SettingsRouter::Row &row : SettingsRouter::table())
                if (SettingsRouter::built(QString::fromLatin1(row.id)))
                    QTest::addRow("%s at %.1f", row.id, scale) << scale << QString::fromLatin1(row.id) << QString::fromUtf8(row.title);
    }
    void everyRowOpensItsPane()
    {
        QFETCH(double, scale);
        QFETCH(QString, id);
        QFETCH(QString, title);
        // The scale is set before the click point is worked out, since larger text can move the
        // sidebar rows; the polish below lets them settle.
        Prefs::shared().setTextScale(scale);
        QQuickItem *row = named(QStringLiteral("sidebar-") + id);
        QVERIFY(row);
        QVERIFY(QQuickTest::qWaitForPolish(view));
        QTest::mouseClick(view, Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QCOMPARE(Prefs::shared().settingsTab(), id);
        QCOMPARE(named(QStringLiteral("header"))->property("text").toString(), title);
        // The new pane needs its layout finished before titles are measured and the picture is
        // taken, or the two could disagree.
        QVERIFY(QQuickTest::qWaitForPolish(view));

        auto *loader = named(QStringLiteral("pane"));
        auto *pane = qvariant_cast<QQuickItem *>(loader->property("item"));
        QVERIFY(pane);
        QStringList titles;
        groupTitles(pane, pane, titles);

        QImage shot = view->grabWindow();
        QVERIFY(!shot.isNull());
        // The scale is part of the name, so the two pictures of a pane do not overwrite each
        // other: "accounts-1.png" and "accounts-1.4.png".
        const QString file = (qEnvironmentVariableIsSet("TIDEWICK_SHOTS") ? qEnvironmentVariable("TIDEWICK_SHOTS") : scratch.path())
            + QStringLiteral("/%1-%2.png").arg(id).arg(scale);
        const std::optional<QString> text = ocrText(shot, file, {QStringLiteral("--psm"), QStringLiteral("3")});
        QVERIFY(text);
        const QString read = bare(*text);
        // Titles are compared word by word, so a line break or a misread "&" does no harm, and
        // words under three characters are passed over. "Date & Time" asks for "DATE" and "TIME"
        // anywhere in the picture; a title cut short on screen lacks letters and fails.
        for (const QString &group : std::as_const(titles))
            for (const QString &word : group.split(QRegularExpression(QStringLiteral("[\\s&@.]+")), Qt::SkipEmptyParts))
                if (word.size() >= 3)
                    QVERIFY2(read.contains(bare(word)), qPrintable(QStringLiteral("%1 is not read whole in %2").arg(word, file)));
    }
};

QTEST_MAIN(TestPanesLook)
#include "tst_panes_look.moc"
