// The Ask chat's sources over a Dovecot account: the IMAP search for the longest keyword
// brings a message the cache did not hold into the sources, ahead of the recent inbox
// mail and the messages kept from the answer before.

#include "imap/DovecotFixture.h"

#include "actions/Actions.h"
#include "assist/Assist.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "prefs/Prefs.h"
#include "sync/Sync.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray message(const QString &subject, const QDateTime &date, int n)
{
    return u"From: Tamsin <tamsin@quillan.example>\r\nTo: tester@example.test\r\nSubject: %1\r\nDate: %2\r\n"
           "Message-ID: <s%3@example.test>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nhello\r\n"_s
        .arg(subject, date.toString(Qt::RFC2822Date))
        .arg(n)
        .toUtf8();
}

// IMAP wants English month names and a zone offset here, hence the C locale and the conversion to
// UTC before the fixed +0000.
QString internalDate(const QDateTime &date)
{
    return QLocale::c().toString(date.toUTC(), u"dd-MMM-yyyy hh:mm:ss"_s) + u" +0000"_s;
}

} // namespace

class AssistDovecotTest : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    QTemporaryDir scratch;
    // Files mail on the server past the engine, so a message can exist there before the cache
    // knows of it.
    std::unique_ptr<IMAPConnection> other;
    std::unique_ptr<Sync> sync;
    std::unique_ptr<IMAPSync> engine;

    Mailbox &box() { return Mailbox::shared(); }
    std::optional<Mail> row(const QString &subject)
    {
        for (const Mail &mail : box().mails())
            if (mail.subject == subject)
                return mail;
        return std::nullopt;
    }
    // The date goes in twice, as the server's internal date and as the Date header, so both give
    // the message the same age.
    void append(const QString &subject, const QDateTime &date, int n)
    {
        Async::wait(other->run(u"APPEND INBOX () \"%1\""_s.arg(internalDate(date)), message(subject, date, n)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dovecot.start());
        dovecot.trust(u"ca.pem"_s);
        other = dovecot.signedIn();
        DovecotFixture::makeFolders(*other);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // One hour old makes this mail a recent inbox candidate; the 30-day-old one can only come
        // back as a kept message.
        append(u"Lunch on Friday"_s, now.addSecs(-3600), 1);
        append(u"Old minutes"_s, now.addDays(-30), 2);
        box().setDemo(false);
        box().setAccounts({dovecot.account()});
        Prefs::shared().setAiEnabled(false);
        std::tie(sync, engine) = dovecot.engine(box(), scratch.filePath(u"mail.sqlite"_s));
        // Cuts this signal off before the first pass; with a null slot, everything of sync
        // connected to it goes.
        QObject::disconnect(engine.get(), &IMAPSync::sentFiled, sync.get(), nullptr);
        Async::wait(engine->once(dovecot.account()));
        Async::wait(Actions::services()->reload());
        QVERIFY(row(u"Lunch on Friday"_s));
    }

    void cleanupTestCase()
    {
        // The users of the connection go first and the server last.
        sync.reset();
        engine.reset();
        other.reset();
        dovecot.stop();
    }

    void theServerSearchBringsMailIn()
    {
        // Arrived after the pass: only the server has it.
        append(u"Dentist appointment confirmed"_s, QDateTime::currentDateTimeUtc().addDays(-20), 3);
        // If the message were already listed, finding it later would prove nothing about the
        // search.
        QVERIFY(!row(u"Dentist appointment confirmed"_s));
        const Mail old = *row(u"Old minutes"_s);
        // This local is the Sync and hides the member of the same name, which is the IMAPSync.
        Sync *engine = sync.get();
        QStringList asked;
        const QList<Assist::Source> found = Async::wait(Assist::sources(
            u"When is the dentist appointment?"_s, {old.id()}, box(), sync->store().path(),
            [engine, &asked](QString query, QStringList accounts) {
                asked.append(query);
                return engine->search(std::move(query), std::move(accounts));
            },
            QDateTime::currentDateTimeUtc()));
        // The question yields "dentist" and "appointment"; an IMAP account is asked only for the
        // longer, 11 letters against 7.
        QCOMPARE(asked, QStringList{u"appointment"_s});
        QStringList subjects;
        for (const Assist::Source &source : found)
            subjects.append(source.mail.subject);
        // At 20 days old the first is no recent mail, so only the search can have put it here.
        QCOMPARE(subjects, (QStringList{u"Dentist appointment confirmed"_s, u"Lunch on Friday"_s, u"Old minutes"_s}));
    }
};

QTEST_GUILESS_MAIN(AssistDovecotTest)
#include "tst_assist_dovecot.moc"
