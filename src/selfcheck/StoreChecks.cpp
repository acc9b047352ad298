/*
 * Exercises the mail cache on real SQLite files: rows, opened bodies, the full-text index, AI
 * texts and the space bodies take. cacheRowChecks creates the run's cache and leaves its store
 * open; cacheBodyChecks opens a second store on the same file and so has to run after it.
 * indexChecks and cacheSizeChecks each make a file of their own and remove it. Within a function
 * the checks build on the rows and bodies of the ones before, so they cannot be reordered freely.
 */
#include "selfcheck/StoreChecks.h"

#include "model/Store.h"
#include "model/StoreError.h"
#include "selfcheck/SelfCheck.h"

#include <QFile>

#include <sqlite3.h>

#include <functional>
#include <memory>

namespace SelfCheck {

namespace {

// The run's scratch cache of step 10 and its first store, which stays open while the
// second one works on the same file.
QString runCachePath;
// Opened inside the first check of cacheRowChecks. The later ones use it without a null test,
// since a failure to open fails that check and ends the process.
std::unique_ptr<Store> runStore;

// A cache failure is a failed check, reported under the check's name, not a crash.
bool holds(const std::function<bool()> &condition)
{
    // Turns a StoreError into a false verdict; other exceptions pass through.
    try {
        return condition();
    } catch (const StoreError &) {
        return false;
    }
}

// A row of account "a" with every text empty, dated `hoursAgo` before `reference`.
Mail mail(const QString &gid, const QString &thread, const QSet<QString> &labels, double hoursAgo, const QDateTime &reference)
{
    Mail row;
    row.gid = gid;
    row.account = QStringLiteral("a");
    row.thread = thread;
    row.labels = labels;
    // Hours become negative milliseconds, so 1.5 hours ago adds -5400000. Fractions of an hour are
    // kept down to the millisecond.
    row.date = reference.addMSecs(qint64(-hoursAgo * 3600 * 1000));
    return row;
}

Opened opened(const QString &html)
{
    Opened body;
    body.html = html;
    return body;
}

// Keeps the order of the hits, so comparing with a list checks which messages were found, how many
// and in what order.
QStringList ids(const QList<Store::Hit> &hits)
{
    QStringList list;
    for (const Store::Hit &hit : hits)
        list.append(hit.id);
    return list;
}

// An empty string stands for no hits, because first() must not be called on an empty list.
QString firstText(const QList<Store::Hit> &hits) { return hits.isEmpty() ? QString() : hits.first().text; }

const QString a = QStringLiteral("a");

} // namespace

// Leaves a single row, message "1", in the run's cache, along with its category, its suggested
// reply and the account's history mark.
void cacheRowChecks(const QDateTime &reference)
{
    runCachePath = scratch(QStringLiteral("tidewick-check-"), QStringLiteral(".sqlite"));
    check(QStringLiteral("store: newest first, labels updated, category and reply flag kept"), holds([&] {
              runStore = std::make_unique<Store>(runCachePath);
              Store &store = *runStore;
              // Message 1 is one hour old and message 2 five, so 1 must be listed first.
              store.upsert({mail("1", "t1", {"INBOX", "UNREAD"}, 1, reference), mail("2", "t1", {"SENT"}, 5, reference)});
              store.setCategory(QStringLiteral("important"), true, mail("1", "t1", {}, 1, reference));
              // The same message arrives again without UNREAD and without a category. The labels
              // must be replaced, while the category and the reply flag set in between must
              // survive.
              store.upsert({mail("1", "t1", {"INBOX"}, 1, reference)});
              // Read back by the "delete and history" check at the end of this function.
              store.setHistory(QStringLiteral("42"), a);
              const QList<Mail> rows = store.all(5000);
              return rows.size() == 2 && rows[0].gid == "1" && rows[1].gid == "2" && rows[0].labels == QSet<QString>{"INBOX"}
                  && rows[0].category == "important" && rows[0].needsReply;
          }));

    check(QStringLiteral("store: Cc kept in its own column"), holds([&] {
              Mail three = mail("3", "t3", {"INBOX"}, 2, reference);
              three.cc = QStringLiteral("Corvin <corvin@example.com>");
              runStore->upsert({three});
              // A second upsert with an empty Cc must not wipe the stored one.
              three.cc.clear();
              runStore->upsert({three});
              for (const Mail &row : runStore->all(5000))
                  if (row.gid == "3")
                      return row.cc == "Corvin <corvin@example.com>";
              return false;
          }));

    check(QStringLiteral("store: a suggested reply is kept for next time"), holds([&] {
              // Takes the Cc row away again, so that the last check can count on two rows before
              // its own delete.
              runStore->deleteMessages(a, {QStringLiteral("3")});
              runStore->saveSuggestion(QStringLiteral("Sounds good!"), a, QStringLiteral("1"));
              // A message without a saved suggestion must give no value at all.
              return runStore->suggestion(a, QStringLiteral("1")) == QStringLiteral("Sounds good!")
                  && !runStore->suggestion(a, QStringLiteral("2"));
          }));

    check(QStringLiteral("store: delete and history"), holds([&] {
              runStore->deleteMessages(a, {QStringLiteral("2")});
              // Three rows were added and two deleted, so one is left. The history belongs to the
              // account and must outlive the deleted messages.
              return runStore->all(5000).size() == 1 && runStore->history(a) == QStringLiteral("42");
          }));
}

// Reads and writes through a second store while the first is still open on the same file. It needs
// the path that cacheRowChecks sets.
void cacheBodyChecks()
{
    std::unique_ptr<Store> second;
    check(QStringLiteral("store: reopened cache keeps bodies with their attachments"), holds([&] {
              second = std::make_unique<Store>(runCachePath);
              Attachment file;
              file.name = QStringLiteral("a.pdf");
              file.mime = QStringLiteral("application/pdf");
              file.size = 3;
              file.id = QStringLiteral("att");
              file.message = QStringLiteral("1");
              file.account = a;
              Opened body = opened(QStringLiteral("<b>x</b>"));
              body.attachments = {file};
              second->saveBody(body, a, QStringLiteral("1"));
              // The body is fetched twice on purpose: reading must not use it up, and the
              // attachments have to be there on a later read as well.
              const std::optional<Opened> stored = second->body(a, QStringLiteral("1"));
              if (!stored || stored->html != "<b>x</b>")
                  return false;
              const std::optional<Opened> again = second->body(a, QStringLiteral("1"));
              return again && !again->attachments.isEmpty() && again->attachments.first().name == "a.pdf";
          }));

    check(QStringLiteral("store: an invitation is kept with the body"), holds([&] {
              // Message 2 has unsubscribe headers and no invitation. It is the counterexample here
              // and the input of the next check.
              Opened two = opened(QStringLiteral("y"));
              two.unsubscribe = QStringLiteral("<https://example.com/u>");
              two.unsubscribePost = QStringLiteral("List-Unsubscribe=One-Click");
              second->saveBody(two, a, QStringLiteral("2"));
              Opened three = opened(QStringLiteral("z"));
              three.ics = QStringLiteral("BEGIN:VCALENDAR");
              second->saveBody(three, a, QStringLiteral("3"));
              const std::optional<Opened> invitation = second->body(a, QStringLiteral("3"));
              // The missing invitation must read back as empty and not pick up the calendar text
              // of message 3.
              const std::optional<Opened> plain = second->body(a, QStringLiteral("2"));
              return invitation && invitation->ics == "BEGIN:VCALENDAR" && plain && plain->ics.isEmpty();
          }));

    check(QStringLiteral("store: unsubscribe headers kept with the body"), holds([&] {
              // Uses the body saved for message 2 by the check before; nothing is written here.
              const std::optional<Opened> stored = second->body(a, QStringLiteral("2"));
              if (!stored || stored->unsubscribe != "<https://example.com/u>")
                  return false;
              const std::optional<Opened> again = second->body(a, QStringLiteral("2"));
              return again && again->unsubscribePost == "List-Unsubscribe=One-Click";
          }));
}

// Takes one file through the life of the index: filled by upserts, extended by an opened body,
// emptied by deletes, reopened and at last rebuilt from nothing. The reference time just dates the
// rows.
void indexChecks(const QDateTime &now)
{
    const QString path = scratch(QStringLiteral("tidewick-ai-check-"), QStringLiteral(".sqlite"));
    const auto row = [&](const QString &gid, const QString &name, const QString &subject, const QString &snippet, int hoursAgo,
                         const QString &label) {
        Mail m = mail(gid, QStringLiteral("t") + gid, {label}, hoursAgo, now);
        m.fromName = name;
        m.fromEmail = QStringLiteral("x@example.com");
        m.subject = subject;
        m.snippet = snippet;
        return m;
    };
    const Mail rowA = row("1", "", "Dentist appointment", "See you Tuesday", 1, "INBOX");
    // Not const, because its snippet changes later to force a second upsert.
    Mail rowB = row("2", "Tamsin", "Lunch", "Tacos?", 2, "INBOX");
    const Mail rowC = row("3", "", "Dentist bill", "", 3, "TRASH");
    // Each keyword as the assistant asks for it: quoted, with a prefix star.
    const auto match = [](const char *word) { return QStringLiteral("\"%1\"*").arg(QLatin1String(word)); };

    // Kept outside the checks so that both stay open while further stores open the same file.
    std::unique_ptr<Store> store1, store2;
    check(QStringLiteral("fts: subject and sender are searchable, prefix matches, trash left out"), holds([&] {
              store1 = std::make_unique<Store>(path);
              store1->upsert({rowA, rowB, rowC});
              // Messages 1 and 3 both have "Dentist" in the subject, but 3 is in the trash, so
              // just 1 may come back.
              return ids(store1->search(match("dentist"), 15)) == QStringList{"1"}
                  && ids(store1->search(match("tamsin"), 15)) == QStringList{"2"}
                  && ids(store1->search(match("appoint"), 15)) == QStringList{"1"};
          }));

    check(QStringLiteral("fts: an opened body's text is searchable and survives the next upsert"), holds([&] {
              // The markup must be stripped before indexing: the hit reads as plain text, and the
              // style rule's "color" must not be found.
              store1->saveBody(opened(QStringLiteral("<style>p{color:red}</style><p>Bring your <b>insurance</b> card</p>")), a,
                               QStringLiteral("2"));
              rowB.snippet = QStringLiteral("Tacos at noon");
              // This refreshes the index entry of message 2 from its row. The new snippet must be
              // searchable, and the body text, which is not part of the row, must still be found.
              store1->upsert({rowB});
              const QList<Store::Hit> insurance = store1->search(match("insurance"), 15);
              return ids(insurance) == QStringList{"2"} && firstText(insurance) == "Bring your insurance card"
                  && ids(store1->search(match("noon"), 15)) == QStringList{"2"}
                  && store1->search(match("color"), 15).isEmpty();
          }));

    check(QStringLiteral("fts: deleted mail leaves the index"), holds([&] {
              store1->deleteMessages(a, {QStringLiteral("2")});
              // The search for dentist shows that the delete took message 2 and left message 1
              // alone.
              return store1->search(match("insurance"), 15).isEmpty() && store1->search(match("dentist"), 15).size() == 1;
          }));

    check(QStringLiteral("ai cache: kept by key, gone with the account"), holds([&] {
              const QString key = QStringLiteral("summary|a/t1|1");
              const QString text = QStringLiteral("- a\nWAITING: b");
              store1->saveAI(text, key);
              if (store1->aiText(key) != text)
                  return false;
              // Removing the account must clear both its AI text, whose key names the account in
              // the middle part, and its indexed mail.
              store1->remove(a);
              return !store1->aiText(key) && store1->search(match("dentist"), 15).isEmpty();
          }));

    check(QStringLiteral("fts: reopening the cache keeps one row per message"), holds([&] {
              // The removal above emptied the account, so message 1 is put back through a second
              // store. Opening a third must not index it again: one hit is expected, not two.
              store2 = std::make_unique<Store>(path);
              store2->upsert({rowA});
              Store store3(path);
              return store3.search(match("dentist"), 15).size() == 1;
          }));

    check(QStringLiteral("fts: an older cache is indexed on open, opened bodies included"), holds([&] {
              // Stored before the index is dropped, so the rebuild has a body to pick up as well
              // as the row.
              store2->saveBody(opened(QStringLiteral("<p>Floss daily</p>")), a, QStringLiteral("1"));
              sqlite3 *db = nullptr;
              sqlite3_open(path.toUtf8().constData(), &db);
              // Dropping the table leaves rows and bodies in place without an index, the state of
              // an older cache. The next store to open the file has to build the index from them.
              sqlite3_exec(db, "DROP TABLE mail_fts", nullptr, nullptr, nullptr);
              sqlite3_close(db);
              Store store4(path);
              // "Dentist" comes from the row's subject and "Floss daily" from the saved body, so
              // both sources must have been indexed.
              return ids(store4.search(match("dentist"), 15)) == QStringList{"1"}
                  && firstText(store4.search(match("floss"), 15)) == "Floss daily";
          }));

    // Both stores are closed before the file goes, as SQLite expects no open connection on a file
    // that is deleted.
    store1.reset();
    store2.reset();
    QFile::remove(path);
}

// Works on three messages in two accounts, first measuring their bodies, then dropping the old
// ones, then all of one account's.
void cacheSizeChecks(const QDateTime &reference)
{
    const QString path = scratch(QStringLiteral("tidewick-cache-check-"), QStringLiteral(".sqlite"));
    const auto row = [&](const QString &gid, const QString &account, const QSet<QString> &labels, qint64 secondsAgo) {
        // The hour offset is 0 and the reference itself is moved back, so ages can be given in
        // whole seconds.
        Mail m = mail(gid, QStringLiteral("t") + gid, labels, 0, reference.addSecs(-secondsAgo));
        m.account = account;
        m.fromEmail = QStringLiteral("sender@example.com");
        return m;
    };
    std::unique_ptr<Store> store;

    check(QStringLiteral("cache: messages, opened ones and bytes per account"), holds([&] {
              store = std::make_unique<Store>(path);
              // 8640000 seconds are 100 days, so message 1 lies well beyond the 30-day limit used
              // below and message 2, one second old, well inside it.
              store->upsert({row("1", "a", {"INBOX"}, 8640000), row("2", "a", {"INBOX"}, 1), row("9", "b", {}, 0)});
              store->saveBody(opened(QString(1000, QLatin1Char('x'))), a, QStringLiteral("1"));
              store->saveBody(opened(QStringLiteral("<p>new</p>")), a, QStringLiteral("2"));
              store->saveBody(opened(QStringLiteral("<p>b</p>")), QStringLiteral("b"), QStringLiteral("9"));
              const QHash<QString, Store::Size> sizes = store->cacheSizes();
              const Store::Size ofA = sizes.value(a);
              // The 1000 characters of the first body and the 10 of the second together pass the
              // 1000 mark for account a. Account b must count its own single body.
              return ofA.messages == 2 && ofA.opened == 2 && ofA.bytes > 1000 && sizes.value(QStringLiteral("b")).opened == 1;
          }));

    check(QStringLiteral("cache: keeping 30 days drops only older mail's bodies"), holds([&] {
              // 2592000 seconds are 30 days. The body of the 100-day-old message goes and the one
              // a second old stays.
              store->pruneBodies(reference.addSecs(-2592000));
              return !store->body(a, QStringLiteral("1")) && store->body(a, QStringLiteral("2"));
          }));

    check(QStringLiteral("cache: clearing one account keeps its list and the other account"), holds([&] {
              store->clearBodies(a);
              // Clearing takes the bodies and not the rows, so all three messages are still
              // listed, even those that have lost their body.
              return !store->body(a, QStringLiteral("2")) && store->body(QStringLiteral("b"), QStringLiteral("9"))
                  && store->all(5000).size() == 3;
          }));

    // The store lets go of the file before it is removed.
    store.reset();
    QFile::remove(path);
}

} // namespace SelfCheck
