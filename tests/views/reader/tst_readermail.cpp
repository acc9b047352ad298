// The reader against a real Dovecot through the window's own engine wiring: opening marks
// read on the server only after the delay, attachments land in distinct files and free
// names, a launcher is never opened, a file no program takes says so, a PDF and a forwarded
// message preview in the window, and the saved source is the server's own bytes.
#include "imap/DovecotFixture.h"

#include "prefs/Prefs.h"
#include "app/Root.h"
#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPParse.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "sync/Sync.h"
#include "views/reader/AttachmentFiles.h"
#include "views/reader/Original.h"
#include "views/reader/Reader.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray message(const QString &subject, const QByteArray &parts)
{
    return "From: Ann <ann@example.test>\r\nTo: tester@example.test\r\nSubject: " + subject.toUtf8()
           + "\r\nMessage-ID: <" + subject.toUtf8() + "@example.test>\r\nMIME-Version: 1.0\r\n"
             "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
             "Content-Type: text/html; charset=utf-8\r\n\r\n<p>The " + subject.toUtf8() + " figures</p>\r\n"
           + parts + "--b1--\r\n";
}

QByteArray part(const char *name, const char *type, const QByteArray &bytes)
{
    return QByteArray("--b1\r\nContent-Type: ") + type + "\r\nContent-Disposition: attachment; filename=\"" + name
           + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + bytes.toBase64() + "\r\n";
}

// A message forwarded as it is, and one returned by a mail server: the reader shows what
// is in them, and each inner message saves as the part's own bytes.
const QByteArray lunch = "From: Cy <cy@example.test>\r\nDate: Tue, 3 Mar 2026 10:00:00 +0000\r\n"
                         "Subject: Lunch\r\n\r\nSee you at noon.\r\n";
const QByteArray returned = "From: tester@example.test\r\nTo: gone@example.net\r\nSubject: Returned\r\n\r\nHello?\r\n";

QByteArray forwarded()
{
    return "From: Ann <ann@example.test>\r\nTo: tester@example.test\r\nSubject: Fwd: Lunch\r\n"
           "Message-ID: <fwd@example.test>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"f\"\r\n\r\n"
           "--f\r\nContent-Type: message/rfc822\r\n\r\n" + lunch + "\r\n--f--\r\n";
}

QByteArray bounce()
{
    return "From: Mail Delivery System <mailer-daemon@example.test>\r\nTo: tester@example.test\r\n"
           "Subject: Undelivered Mail\r\nMessage-ID: <bounce@example.test>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/report; report-type=delivery-status; boundary=\"r\"\r\n\r\n"
           "--r\r\nContent-Type: text/plain\r\n\r\nYour message could not be delivered.\r\n"
           "--r\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx.example.test\r\n\r\n"
           "Final-Recipient: rfc822; gone@example.net\r\nAction: failed\r\nStatus: 5.1.1\r\n"
           "--r\r\nContent-Type: message/rfc822\r\n\r\n" + returned + "\r\n--r--\r\n";
}

// A PDF of `pages` pages, each with its number printed on it.
QByteArray pdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        painter.drawText(QPointF(200, 400), QStringLiteral("Page %1").arg(page));
    }
    painter.end();
    return bytes;
}

// Catches what the desktop would be asked to open.
class Desktop : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class TestReaderMail : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    QTemporaryDir scratch;
    std::unique_ptr<IMAPConnection> other;
    std::unique_ptr<Sync> sync;
    std::unique_ptr<IMAPSync> imap;
    std::unique_ptr<Root::EngineBodies> bodies;
    Account account;
    QByteArray withFiles;
    Desktop desktop;

    IMAPReply as(const QString &command, std::optional<QByteArray> literal = std::nullopt)
    {
        return Async::wait(other->run(command, literal));
    }
    bool seen(const Mail &mail)
    {
        as(QStringLiteral("SELECT INBOX"));
        const auto found = IMAPParse::untagged(as(QStringLiteral("UID SEARCH SEEN UID ") + mail.gid.section(QLatin1Char('|'), 0, 0)));
        as(QStringLiteral("UNSELECT"));
        return !found.empty() && found[0].size() > 1;
    }
    Mail listed(const QString &subject)
    {
        for (const Mail &m : Mailbox::shared().mails())
            if (m.subject == subject)
                return m;
        return {};
    }
    void open(const Mail &mail)
    {
        Mailbox::shared().setSelected(mail.id());
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shared().html().contains(mail.subject + QStringLiteral(" figures")), 20000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dovecot.start());
        dovecot.trust(QStringLiteral("ca.pem"));
        other = std::make_unique<IMAPConnection>(QStringLiteral("127.0.0.1"), dovecot.port);
        Async::wait(other->open());
        Async::wait(other->login(dovecot.user, dovecot.password));
        withFiles = message(QStringLiteral("quarterly"),
                            part("report.pdf", "application/pdf", "%PDF first report") + part("report.pdf", "application/pdf", "%PDF second report")
                                + part("launcher.desktop", "application/octet-stream", "[Desktop Entry]\nType=Application\nExec=touch /tmp/pwned\n"));
        as(QStringLiteral("APPEND INBOX () \"14-Nov-2026 17:21:47 -0500\""), withFiles);
        as(QStringLiteral("APPEND INBOX () \"14-Nov-2026 17:25:00 -0500\""), message(QStringLiteral("weekly"), {}));
        as(QStringLiteral("APPEND INBOX (\\Seen) \"14-Nov-2026 17:26:00 -0500\""), forwarded());
        as(QStringLiteral("APPEND INBOX (\\Seen) \"14-Nov-2026 17:27:00 -0500\""), bounce());
        // A sender and file names that turn text around, and a page and a drawing.
        QByteArray pages = message(QStringLiteral("pages"),
                                   part("page.html", "text/html", "<p>hello</p>") + part("drawing.svg", "image/svg+xml", "<svg/>")
                                       + "--b1\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                                         "filename*=utf-8''invoice%E2%80%AEfdp.desktop\r\n\r\n[Desktop Entry]\r\n");
        pages.replace("From: Ann <", "From: =?UTF-8?B?" + QStringLiteral("Ann \u202Egnp.exe").toUtf8().toBase64() + "?= <");
        as(QStringLiteral("APPEND INBOX (\\Seen) \"14-Nov-2026 17:28:00 -0500\""), pages);
        // A file of a type no program here takes, and a real PDF.
        as(QStringLiteral("APPEND INBOX (\\Seen) \"14-Nov-2026 17:29:00 -0500\""),
           message(QStringLiteral("readings"), part("readings.dat", "application/octet-stream", QByteArray("\x00\x01\x02\xff\xfe", 5))
                                                    + part("plan.pdf", "application/pdf", pdf(2))));

        account = dovecot.account();
        Mailbox::shared().setAccounts({account});
        // The sync publishes rows as it stores them, and the reader marks a shown message
        // read: nothing is to be marked before the test opens one.
        Prefs::shared().setMarkReadDelay(3600);
        std::tie(sync, imap) = dovecot.engine(Mailbox::shared(), scratch.filePath(QStringLiteral("mail.sqlite")));
        bodies = std::make_unique<Root::EngineBodies>(*sync);
        Reader::shared().setSource(bodies.get());
        Async::wait(imap->once(account));
        Mailbox::shared().setMails(sync->store().all(5000));
        QVERIFY(!listed(QStringLiteral("quarterly")).gid.isEmpty());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        Reader::shared().setSource(nullptr);
        sync.reset();
        imap.reset();
        other.reset();
        dovecot.stop();
    }

    // Moving on before the delay leaves a message unseen; the one that stays is marked.
    void seenOnlyAfterTheDelay()
    {
        Prefs::shared().setMarkReadDelay(2);
        const Mail weekly = listed(QStringLiteral("weekly"));
        const Mail quarterly = listed(QStringLiteral("quarterly"));
        QVERIFY(weekly.unread() && quarterly.unread());
        open(weekly);
        open(quarterly);
        QTRY_VERIFY_WITH_TIMEOUT(seen(quarterly), 20000);
        QTest::qWait(2500); // past weekly's delay too
        QVERIFY(!seen(weekly));
        QVERIFY(listed(QStringLiteral("weekly")).unread());
    }

    void attachments()
    {
        open(listed(QStringLiteral("quarterly")));
        AttachmentStrip strip;
        strip.setFiles(Reader::shared().attachments());
        QCOMPARE(strip.countLine(), QStringLiteral("3 attachments"));
        QSignalSpy finished(&strip, &AttachmentStrip::finished);

        // Two attachments of one name open as two files with their own bytes.
        desktop.opened.clear();
        strip.open(0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        strip.open(1);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
        QCOMPARE(desktop.opened.size(), 2);
        QVERIFY(desktop.opened.at(0) != desktop.opened.at(1));
        QFile first(desktop.opened.at(0).toLocalFile()), second(desktop.opened.at(1).toLocalFile());
        QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("%PDF first report"));
        QCOMPARE(second.readAll(), QByteArray("%PDF second report"));
        QCOMPARE(strip.error(), QString());

        // Saving twice keeps both copies under free names.
        const QDir downloads(AttachmentFiles::downloads());
        strip.save(0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 20000);
        strip.save(0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 4, 20000);
        QVERIFY(downloads.exists(QStringLiteral("report.pdf")));
        QVERIFY(downloads.exists(QStringLiteral("report 2.pdf")));

        // A launcher is fetched but never handed to the desktop.
        strip.open(2);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 5, 20000);
        QCOMPARE(strip.error(), AttachmentFiles::refusal(QStringLiteral("launcher.desktop")));
        QCOMPARE(desktop.opened.size(), 2);
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/pwned")));
    }

    // Bidi controls in a sender's name and a file name are shown neutralised; a page or a
    // drawing opens from a copy alone in a private folder of its own.
    void hostileNamesAndPages()
    {
        const Mail pages = listed(QStringLiteral("pages"));
        QCOMPARE(pages.fromName, QStringLiteral("Ann \uFFFDgnp.exe"));
        open(pages);
        QStringList names;
        for (const QVariant &file : Reader::shared().attachments())
            names.append(file.toMap().value(QStringLiteral("name")).toString());
        QCOMPARE(names, (QStringList{"page.html", "drawing.svg", "invoice\uFFFDfdp.desktop"}));

        AttachmentStrip strip;
        strip.setFiles(Reader::shared().attachments());
        QSignalSpy finished(&strip, &AttachmentStrip::finished);
        desktop.opened.clear();
        const QList<int> order{0, 1, 0};
        for (qsizetype round = 0; round < order.size(); ++round) {
            strip.open(order[round]);
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), round + 1, 20000);
            QCOMPARE(desktop.opened.size(), round + 1);
            QCOMPARE(strip.error(), QString());
            const QUrl fetched = finished.last().at(1).toUrl();
            const QFileInfo copy(desktop.opened.last().toLocalFile());
            QVERIFY(copy.absolutePath() != QFileInfo(fetched.toLocalFile()).absolutePath());
            QCOMPARE(copy.fileName(), QFileInfo(fetched.toLocalFile()).fileName());
            QCOMPARE(QDir(copy.absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{copy.fileName()});
            QVERIFY(!(QFile(copy.absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther)));
        }
        QCOMPARE(desktop.opened.size(), 3);
        QVERIFY(desktop.opened.at(0) != desktop.opened.at(2)); // each opening its own copy

        strip.open(2);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 4, 20000);
        QCOMPARE(strip.error(), AttachmentFiles::refusal(QStringLiteral("invoice\uFFFDfdp.desktop")));
        QCOMPARE(desktop.opened.size(), 3);
    }

    // What the desktop would run is known by its type, whatever the name says.
    void runnableByType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("runnable");
        QTest::addColumn<bool>("page");
        QTest::newRow("PDF") << "report.pdf" << QByteArray("%PDF-1.4\n") << false << false;
        QTest::newRow("text") << "notes.txt" << QByteArray("hello\n") << false << false;
        QTest::newRow("Word document") << "letter.docx" << QByteArray("PK\x03\x04") << false << false;
        QTest::newRow("picture") << "photo.png" << QByteArray("\x89PNG\r\n\x1a\n") << false << false;
        QTest::newRow("Java Web Start") << "app.jnlp" << QByteArray("<jnlp/>") << true << false;
        QTest::newRow("HTML application") << "run.hta" << QByteArray("<html/>") << true << false;
        QTest::newRow("Windows link") << "site.url" << QByteArray("[InternetShortcut]\nURL=file:///x\n") << true << false;
        QTest::newRow("disk image") << "disk.iso" << QByteArray(64, '\0') << true << false;
        QTest::newRow("raw disk image") << "disk.img" << QByteArray(64, '\0') << true << false;
        QTest::newRow("Mac disk image") << "setup.dmg" << QByteArray(64, '\0') << true << false;
        QTest::newRow("snap") << "tool.snap" << QByteArray("hsqs") << true << false;
        QTest::newRow("Word with macros") << "invoice.docm" << QByteArray("PK\x03\x04") << true << false;
        QTest::newRow("Excel with macros") << "sheet.xlsm" << QByteArray("PK\x03\x04") << true << false;
        QTest::newRow("Windows program") << "setup.exe" << QByteArray("MZ") << true << false;
        QTest::newRow("PowerShell") << "fix.ps1" << QByteArray("Write-Host\n") << true << false;
        QTest::newRow("Debian package") << "tool.deb" << QByteArray("!<arch>\n") << true << false;
        QTest::newRow("launcher as text") << "readme.txt" << QByteArray("[Desktop Entry]\nType=Application\nExec=x\n") << true << false;
        QTest::newRow("script as text") << "readme.txt" << QByteArray("#!/bin/sh\necho hi\n") << true << false;
        QTest::newRow("page") << "page.html" << QByteArray("<html><p>x</p></html>") << false << true;
        QTest::newRow("drawing") << "drawing.svg" << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>") << false << true;
        QTest::newRow("XHTML") << "page.xhtml" << QByteArray("<html xmlns=\"http://www.w3.org/1999/xhtml\"/>") << false << true;
    }
    void runnableByType()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, runnable);
        QFETCH(bool, page);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QCOMPARE(AttachmentFiles::runnable(path), runnable);
        if (!runnable) // what runs is refused before it could open as a page
            QCOMPARE(AttachmentFiles::webDocument(path), page);
    }

    void innerMessagesShownAndSaved_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("bytes");
        // With nothing else to show, the forward's own From, Date and Subject stand above it.
        QTest::newRow("forwarded as it is") << "Fwd: Lunch" << "From: Cy &lt;cy@example.test>\nDate: Tue, 3 Mar 2026"
                                            << "Lunch.eml" << 0 << lunch;
        QTest::newRow("returned by the server") << "Undelivered Mail" << "Your message could not be delivered."
                                                << "Returned.eml" << 1 << returned;
    }
    void innerMessagesShownAndSaved()
    {
        QFETCH(QString, subject);
        QFETCH(QString, shown);
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(QByteArray, bytes);
        Mailbox::shared().setSelected(listed(subject).id());
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shared().html().contains(shown), 20000);
        const QVariantList files = Reader::shared().attachments();
        QCOMPARE(files.size(), index + 1);
        QCOMPARE(files.at(index).toMap().value(QStringLiteral("name")).toString(), file);
        QCOMPARE(files.at(index).toMap().value(QStringLiteral("mime")).toString(), QStringLiteral("message/rfc822"));

        AttachmentStrip strip;
        strip.setFiles(files);
        QSignalSpy finished(&strip, &AttachmentStrip::finished);
        strip.save(index);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(strip.error(), QString());
        QFile saved(QDir(AttachmentFiles::downloads()).filePath(file));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
    }

    // Preview shows in the window what it can; what no program on the desktop takes (the
    // test's desktop has programs only for PDF files, pages and drawings) says so, offers
    // Save, and is not handed over.
    void previewShowsOrSays_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("unhandled");
        QTest::newRow("unknown type, previewed") << "readings" << 0 << true << "" << "readings.dat";
        QTest::newRow("unknown type, opened") << "readings" << 0 << false << "" << "readings.dat";
        QTest::newRow("PDF") << "readings" << 1 << true << "pdf" << "";
        QTest::newRow("forwarded message") << "Fwd: Lunch" << 0 << true << "message" << "";
    }
    void previewShowsOrSays()
    {
        QFETCH(QString, subject);
        QFETCH(int, index);
        QFETCH(bool, preview);
        QFETCH(QString, kind);
        QFETCH(QString, unhandled);
        Mailbox::shared().setSelected(listed(subject).id());
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shared().loaded() && Reader::shared().attachments().size() > index, 20000);
        AttachmentStrip strip;
        strip.setFiles(Reader::shared().attachments());
        QSignalSpy finished(&strip, &AttachmentStrip::finished);
        desktop.opened.clear();
        if (preview)
            strip.showPreview(index);
        else
            strip.open(index);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QCOMPARE(desktop.opened, QList<QUrl>());
        QCOMPARE(strip.preview().value(QStringLiteral("kind")).toString(), kind);
        if (!unhandled.isEmpty()) {
            QCOMPARE(strip.error(), AttachmentFiles::unhandled(unhandled));
            QCOMPARE(strip.unopened(), Reader::shared().attachments().at(index).toMap().value(QStringLiteral("id")).toString());
        } else {
            QCOMPARE(strip.error(), QString());
        }
        if (kind == QLatin1String("pdf"))
            QCOMPARE(strip.preview().value(QStringLiteral("pages")).toList().size(), 2);
        if (kind == QLatin1String("message")) {
            QCOMPARE(strip.preview().value(QStringLiteral("subject")).toString(), QStringLiteral("Lunch"));
            QCOMPARE(strip.preview().value(QStringLiteral("from")).toString(), QStringLiteral("Cy <cy@example.test>"));
            QVERIFY(strip.preview().value(QStringLiteral("html")).toString().contains(QStringLiteral("See you at noon.")));
        }
        strip.closePreview();
        QCOMPARE(strip.preview(), QVariantMap());
    }

    void originalSavedByteForByte()
    {
        const Mail quarterly = listed(QStringLiteral("quarterly"));
        Mailbox::shared().setOriginal(quarterly);
        Original sheet;
        QTRY_VERIFY_WITH_TIMEOUT(sheet.loaded(), 20000);
        QCOMPARE(sheet.suggestedName(), QStringLiteral("quarterly.eml"));
        const QString path = scratch.filePath(QStringLiteral("saved.eml"));
        QVERIFY(sheet.save(QUrl::fromLocalFile(path)));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));

        as(QStringLiteral("SELECT INBOX"));
        const auto fetched = IMAPParse::untagged(
            as(QStringLiteral("UID FETCH ") + quarterly.gid.section(QLatin1Char('|'), 0, 0) + QStringLiteral(" (BODY.PEEK[])")));
        as(QStringLiteral("UNSELECT"));
        QCOMPARE(fetched.size(), size_t(1));
        const auto items = IMAPParse::fetchItems(fetched[0].at(2).items());
        const QByteArray server = items.value(QStringLiteral("BODY[]")).bytes;
        QVERIFY(!server.isEmpty());
        QCOMPARE(saved.readAll(), server);
        sheet.close();
        QVERIFY(!Mailbox::shared().original());
    }
};

int main(int argc, char **argv)
{
    // Downloads go to a folder of the test's own.
    QTemporaryDir config;
    QDir(config.path()).mkpath(QStringLiteral("downloads"));
    QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
    dirs.open(QIODevice::WriteOnly);
    dirs.write("XDG_DOWNLOAD_DIR=\"" + config.filePath(QStringLiteral("downloads")).toUtf8() + "\"\n");
    dirs.close();
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // A desktop of the test's own whose only programs take PDF files, pages and drawings.
    QTemporaryDir data;
    QDir(data.path()).mkpath(QStringLiteral("applications"));
    QFile entry(data.filePath(QStringLiteral("applications/viewer.desktop")));
    entry.open(QIODevice::WriteOnly);
    entry.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\n"
                "MimeType=application/pdf;text/html;image/svg+xml;\n");
    entry.close();
    QFile defaults(config.filePath(QStringLiteral("mimeapps.list")));
    defaults.open(QIODevice::WriteOnly);
    defaults.write("[Default Applications]\napplication/pdf=viewer.desktop\ntext/html=viewer.desktop\nimage/svg+xml=viewer.desktop\n");
    defaults.close();
    // The system's type database without the system's programs.
    QTemporaryDir system;
    QFile::link(QStringLiteral("/usr/share/mime"), system.filePath(QStringLiteral("mime")));
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("XDG_DATA_DIRS", system.path().toUtf8());
    qputenv("XDG_CONFIG_DIRS", config.path().toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");
    QGuiApplication app(argc, argv);
    TestReaderMail test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readermail.moc"
