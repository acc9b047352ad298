// The reader follows the selection: a body that arrives after the user moved on is
// dropped, and a message counts as read only once it stayed shown for the delay.
#include "views/reader/Reader.h"

#include "app/Prefs.h"
#include "model/Mailbox.h"

#include <QCoroTimer>
#include <QTest>

namespace {

Mail mail(const char *gid, bool unread)
{
    Mail m;
    m.gid = QString::fromLatin1(gid);
    m.account = QStringLiteral("me@example.com");
    m.thread = m.gid;
    m.subject = QStringLiteral("Subject ") + m.gid;
    m.date = QDateTime::currentDateTimeUtc();
    m.labels = {QStringLiteral("INBOX")};
    if (unread)
        m.labels.insert(QStringLiteral("UNREAD"));
    return m;
}

Opened page(const QString &html)
{
    Opened opened;
    opened.html = html;
    return opened;
}

// Bodies answered by hand, in any order the test chooses.
class Bodies : public BodySource {
public:
    QStringList read;
    QMap<QString, std::function<void(Opened)>> answer;

    QCoro::Task<Opened> body(Mail m) override
    {
        Opened opened;
        bool done = false;
        answer[m.gid] = [&](Opened given) {
            opened = given;
            done = true;
        };
        while (!done)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return opened;
    }
    void markRead(Mail m) override { read.append(m.gid); }
};

} // namespace

class TestReader : public QObject {
    Q_OBJECT
    Bodies m_bodies;

private slots:
    void initTestCase()
    {
        Reader::shared().setSource(&m_bodies);
        Mailbox::shared().setMails({mail("a", true), mail("b", true)});
        Prefs::shared().setMarkReadDelay(0.2);
    }

    void aLateBodyIsDropped()
    {
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/a"));
        QTRY_VERIFY(m_bodies.answer.contains(QStringLiteral("a")));
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/b"));
        QTRY_VERIFY(m_bodies.answer.contains(QStringLiteral("b")));
        m_bodies.answer.value(QStringLiteral("b"))(page(QStringLiteral("<p>b</p>")));
        QTRY_COMPARE(Reader::shared().html(), QStringLiteral("<p>b</p>"));
        m_bodies.answer.value(QStringLiteral("a"))(page(QStringLiteral("<p>a</p>")));
        QTest::qWait(100);
        QCOMPARE(Reader::shared().html(), QStringLiteral("<p>b</p>"));
        QCOMPARE(Reader::shared().subject(), QStringLiteral("Subject b"));
        // b stayed shown past the delay: read; a never was.
        QTRY_COMPARE(m_bodies.read, QStringList{QStringLiteral("b")});
    }

    void movingAwayBeforeTheDelayLeavesItUnread()
    {
        m_bodies.read.clear();
        m_bodies.answer.clear();
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/a"));
        QTRY_VERIFY(m_bodies.answer.contains(QStringLiteral("a")));
        m_bodies.answer.value(QStringLiteral("a"))(page(QStringLiteral("<p>a</p>")));
        QTRY_COMPARE(Reader::shared().html(), QStringLiteral("<p>a</p>"));
        Mailbox::shared().setSelected(std::nullopt);
        QTest::qWait(400);
        QVERIFY(m_bodies.read.isEmpty());
        QVERIFY(!Reader::shared().shown());
    }
};

QTEST_GUILESS_MAIN(TestReader)
#include "tst_reader.moc"
