// The event editor's invite field over 5,000 cached rows (a fifth sent, one to four
// recipients each): one keystroke's main-thread time in the form (p50/p95; one frame is
// 16 ms), beside the same word looked up with `Contacts::suggest`, which counts every
// row again. Names are typed a letter at a time, as a user does.
//
//   bench_invitees

#include "calendar/Cal.h"
#include "calendar/CalState.h"
#include "mailbox/Mailbox.h"
#include "model/Contacts.h"
#include "views/calendar/CalendarView.h"
#include "views/calendar/EditorForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const QStringList first = {"Ann", "Bo", "Cyrus", "Dana", "Emil", "Farah", "Gus", "Hana", "Ivo", "June",
                           "Kofi", "Lena", "Mateo", "Nia", "Oskar", "Pia", "Quinn", "Rosa", "Sami", "Tove"};
const QStringList last = {"Lee", "Okafor", "Quillan", "Halvorsen", "Moreau", "Tanaka", "Silva", "Novak",
                          "Berg", "Costa", "Young", "Ward", "Nakamura", "Keller", "Abara"};

// Draws three numbers in a fixed order (given name, family name, address suffix), so one seed
// gives one sequence of people. The 300 names spread over 12,000 addresses, so a name can turn up
// with several addresses. `email` must not be null.
QString person(std::mt19937 &random, QString *email)
{
    const QString given = first[int(random() % first.size())];
    const QString family = last[int(random() % last.size())];
    *email = (given + u'.' + family + QString::number(random() % 40) + QStringLiteral("@example.test")).toLower();
    return given + u' ' + family;
}

QList<Mail> rows(int count)
{
    // The fixed seed makes the same rows on every run, so timings of two builds compare like with
    // like.
    std::mt19937 random(7);
    QList<Mail> mails;
    for (int i = 0; i < count; ++i) {
        Mail mail;
        mail.gid = QString::number(i);
        mail.account = QStringLiteral("me@example.test");
        QString email;
        if (i % 5 == 0) {
            mail.labels = {QStringLiteral("SENT")};
            QStringList to;
            // The draw happens once, in the initializer: a remainder of 0 to 3 gives 1 to 4
            // recipients.
            for (int n = 1 + int(random() % 4); n > 0; --n) {
                const QString name = person(random, &email);
                to.append(u'"' + name + QStringLiteral("\" <") + email + u'>');
            }
            mail.to = to.join(QStringLiteral(", "));
        } else {
            mail.labels = {QStringLiteral("INBOX")};
            mail.fromName = person(random, &email);
            mail.fromEmail = email;
        }
        mails.append(mail);
    }
    return mails;
}

// Sorts its own copy, so the caller's order stays. The index is cut to a whole number and held to
// the last element: of 245 values, 0.5 picks index 122, 0.95 picks 232, and 1.0 would be 245 but
// becomes 244, the maximum. An empty list gives 0.
double at(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    Cal cal(folder.path());
    Mailbox &box = Mailbox::shared();
    box.setMails(rows(5000));
    CalState state(cal, box, [] { return QDateTime::currentDateTime(); });
    CalendarView::shared().use(&state, &cal);
    state.newEvent();

    const QStringList typed = {"mateo moreau", "hana", "okafor", "quinn", "tove", "rosa silva", "kofi", "lena"};
    const QSet<QString> mine{QStringLiteral("me@example.test")};
    std::vector<double> form, raw;
    // A new form each round, so the figures include the first keystrokes of a fresh form.
    for (int round = 0; round < 5; ++round) {
        EditorForm editor;
        editor.setFocus(QStringLiteral("invite"));
        for (const QString &name : typed) {
            // Each prefix is one keystroke: "hana" gives h, ha, han, hana. The eight names make
            // 49, or 245 over five rounds.
            for (qsizetype n = 1; n <= name.size(); ++n) {
                const QString text = name.left(n);
                QElapsedTimer timer;
                timer.start();
                editor.setInvitees(text);
                form.push_back(double(timer.nsecsElapsed()) / 1e6);
                timer.restart();
                // This timing includes cutting the token out of the text, as well as the count
                // over the rows.
                const QList<Contact> found = Contacts::suggest(Contacts::token(text), box.mails(), mine, 6);
                raw.push_back(double(timer.nsecsElapsed()) / 1e6);
                // Runs after both times are stored, so printing is not measured. Prefixes of one
                // or two letters are not reported, and a miss leaves the exit status at 0.
                if (found.isEmpty() && n > 2)
                    std::fprintf(stderr, "nothing found for \"%s\"\n", qPrintable(text));
            }
            // Untimed, so the next name starts from an empty field.
            editor.setInvitees(QString());
        }
    }
    std::printf("%zu keystrokes over %lld rows\n", form.size(), qlonglong(box.mails().size()));
    std::printf("%-34s p50 %7.3f ms   p95 %7.3f ms   max %7.3f ms\n", "keystroke in the invite field", at(form, 0.5),
                at(form, 0.95), at(form, 1.0));
    std::printf("%-34s p50 %7.3f ms   p95 %7.3f ms   max %7.3f ms\n", "Contacts::suggest alone", at(raw, 0.5), at(raw, 0.95),
                at(raw, 1.0));
    return 0;
}
