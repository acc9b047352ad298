/*
 * Prints a message by rendering it as a web page, turning that into a PDF and sending it to a file
 * or a paper printer. print() starts run(), which fetches the body, stores the finished page under
 * an address of its own and creates a Job for it. The Job then moves through its stages by
 * callbacks: loaded() opens the panel, answered() asks for the PDF, write() delivers it, and
 * finish() reports and deletes the Job. The page store, the panel and the printer are shared by
 * all jobs.
 */
#include "system/Printer.h"

#include "mailbox/Mailbox.h"
#include "model/Fmt.h"
#include "prefs/Prefs.h"
#include "rich/MessageBody.h"
#include "system/Paper.h"
#include "system/WebEngine.h"
#include "system/WebPages.h"
#include "platform/SafeFile.h"

#include <QPointer>

namespace Printer {

namespace {

// The newest job; becomes null by itself when that job is deleted.
QPointer<Job> latest;

// The printed pages are served like the reader's bodies, from a profile of their own
// that keeps nothing and runs no script of ours.
struct Pages {
    WebEngine::Documents documents;
    // The profile is given a pointer to `documents`, so that member must be declared first and the
    // struct must stay where it is.
    QObject *profile = WebPages::profile(nullptr, false, &documents);
    quint64 next = 0;
};

Pages &pages()
{
    // Made on first use and not destroyed, so a Job's destructor can still reach the store however
    // late it runs.
    static Pages *one = new Pages;
    return *one;
}

void dialogPanel(QPrinter &printer, std::function<void(bool)> answer)
{
    Paper::module().dialog(printer, std::move(answer));
}

Panel &panel()
{
    static Panel chosen = &dialogPanel;
    return chosen;
}

void toast(const QString &text)
{
    Toast shown;
    shown.text = text;
    shown.seconds = 6;
    Mailbox::shared().setToast(shown);
}

// The mail is copied into the coroutine, which is suspended while the body loads.
QCoro::Task<> run(Mail mail)
{
    auto loading = hooks().body(mail);
    const Opened opened = co_await std::move(loading);
    QString html = opened.html;
    if (Prefs::shared().blockTrackers())
        html = MessageBody::stripTrackers(html).html;
    // Blocked in print whenever the setting is on, whatever the reader allowed.
    const bool blockRemote = Prefs::shared().blockRemoteImages();
    const QString text = page(mail, html, Fmt::dateAndTime(mail.date), blockRemote);

    // Only a job still loading gives way; one whose panel is open finishes first.
    if (latest && latest->stage() == Job::Stage::loading)
        delete latest.data();
    Pages &served = pages();
    const QUrl address = WebPages::address(++served.next, blockRemote);
    // The document must be in the store before the Job exists, because the Job's constructor
    // starts loading the address.
    served.documents.insert(address.toString(), text.toUtf8());
    latest = new Job(title(mail), address);
}

} // namespace

Hooks &hooks()
{
    static Hooks one;
    return one;
}

void print(const Mail &mail)
{
    if (hooks().body)
        run(mail); // runs on by itself
}

QString escaped(QString text)
{
    // The ampersand goes first; otherwise the one in a fresh "&lt;" would be escaped again, into
    // "&amp;lt;".
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

QString page(const Mail &mail, const QString &html, const QString &date, bool blockRemote)
{
    QString out = QStringLiteral("<html><head>");
    if (blockRemote)
        out += policyTag;
    out += styleBlock;
    // The tags closed further down, the heading and the block around it, have to be left open by
    // styleBlock.
    out += mail.subject.isEmpty() ? QStringLiteral("(no subject)") : escaped(mail.subject);
    out += QStringLiteral("</h1>\n<b>From:</b> ");
    // Name and address are joined before escaping, so the angle brackets around the address print
    // as characters.
    out += escaped(mail.fromName.isEmpty() ? mail.fromEmail : mail.fromName + QStringLiteral(" <") + mail.fromEmail + u'>');
    if (!mail.to.isEmpty())
        out += QStringLiteral("<br><b>To:</b> ") + escaped(mail.to);
    if (!mail.cc.isEmpty())
        out += QStringLiteral("<br><b>Cc:</b> ") + escaped(mail.cc);
    out += QStringLiteral("<br><b>Date:</b> ") + escaped(date);
    out += QStringLiteral("</div>");
    out += html;
    out += QStringLiteral("</body></html>");
    return out;
}

QString title(const Mail &mail)
{
    return mail.subject.isEmpty() ? QStringLiteral("Message") : mail.subject;
}

void setPanel(Panel chosen)
{
    // An empty function restores the default dialog, so panel() always holds something callable
    // and loaded() needn't check.
    panel() = chosen ? std::move(chosen) : Panel(&dialogPanel);
}

QPrinter &printer()
{
    return Paper::module().printer();
}

Job *job()
{
    return latest;
}

Job::Job(QString name, QUrl address)
    : web(WebEngine::module().page(pages().profile, address, [this](bool ok) { loaded(ok); })), title(std::move(name)),
      m_address(std::move(address))
{
    // As a child the web page is deleted together with the job.
    web->setParent(this);
}

Job::~Job()
{
    pages().documents.remove(m_address.toString());
}

void Job::loaded(bool ok)
{
    // A further load report, once the panel has been opened or the job is done, must not open a
    // second panel.
    if (m_stage != Stage::loading)
        return;
    if (!ok) {
        finish(false, QStringLiteral("Couldn't prepare this message for printing."));
        return;
    }
    // Set before the panel opens, so that a print started meanwhile doesn't delete this job as one
    // still loading.
    m_stage = Stage::panel;
    QPrinter &target = printer();
    Paper::module().name(target, title);
    // The answer may come after the job is gone; the QPointer then reads null and the answer is
    // dropped.
    panel()(target, [job = QPointer<Job>(this)](bool accepted) {
        if (job)
            job->answered(accepted);
    });
}

void Job::answered(bool accepted)
{
    if (!accepted) {
        // Cancelling is no failure: without a text, finish() shows no toast.
        finish(false);
        return;
    }
    m_stage = Stage::printing;
    // What this panel chose; a later print's panel may change the shared printer meanwhile.
    const Paper::Choice chosen = Paper::module().choice(printer());
    m_toFile = chosen.toFile;
    m_file = chosen.file;
    WebEngine::module().printToPdf(
        web,
        [job = QPointer<Job>(this)](const QByteArray &pdf) {
            if (job)
                job->write(pdf);
        },
        chosen.layout, chosen.ranges);
}

void Job::write(const QByteArray &pdf)
{
    // An empty result means that no PDF could be made, so an existing file isn't replaced by an
    // empty one.
    if (pdf.isEmpty()) {
        finish(false, QStringLiteral("Couldn't print this message."));
        return;
    }
    // "Print to File (PDF)": the page's own PDF, text and all.
    if (m_toFile) {
        if (const std::optional<QString> error = SafeFile::replace(m_file, pdf)) {
            finish(false, QStringLiteral("Couldn't save the PDF: ") + *error);
            return;
        }
        finish(true);
        return;
    }
    // A paper printer: each PDF page drawn over the whole sheet.
    const QString failure = Paper::module().toPaper(printer(), pdf);
    finish(failure.isEmpty(), failure);
}

void Job::finish(bool printed, const QString &failure)
{
    // The stage changes before the signal, so a listener already sees the job as done. Deletion
    // waits for the event loop because finish() runs inside callbacks that still use this object.
    m_stage = Stage::done;
    if (!failure.isEmpty())
        toast(failure);
    emit finished(printed);
    deleteLater();
}

} // namespace Printer
