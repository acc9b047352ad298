#pragma once

#include "model/Mail.h"
#include "model/Opened.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QPrinter;

// Printing one message: a self-contained page (a short header, then the body) loads in a
// web page that is never shown, with no script and, while remote images are blocked,
// nothing fetched; then the print panel (whose "Print to File (PDF)" saves a PDF) and the
// page's PDF go to the printer. Main thread only.
namespace Printer {

// The policy element that keeps a page with remote content blocked off the network.
inline const QString policyTag = QStringLiteral(
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data: cid:; "
    "style-src 'unsafe-inline'; font-src data:; media-src data:\">");
// Light colours whatever the desktop's appearance, and the header's print styles.
inline const QString styleBlock = QStringLiteral(
    "<meta name=\"color-scheme\" content=\"light\"><style>\n"
    "body { font: 12.5px -apple-system, system-ui; line-height: 1.5; color: #111; margin: 0; word-wrap: break-word; }\n"
    ".head { border-bottom: 1px solid #ccc; padding-bottom: 10px; margin-bottom: 14px; } h1 { font-size: 18px; margin: 0 0 6px; }\n"
    "img { max-width: 100%; height: auto; } pre { white-space: pre-wrap; font: inherit; } table { max-width: 100% !important; }\n"
    "</style></head><body><div class=\"head\"><h1>");

struct Hooks {
    // The message's body: the demo body, the engine's, or its grey note when it failed.
    std::function<QCoro::Task<Opened>(Mail)> body;
};
Hooks &hooks();

// Loads the message's body, then prints it; returns at once. Nothing happens while no
// body source is installed.
void print(const Mail &mail);

// The printable page: the header (subject, sender, recipients, date; each escaped, since
// they come from received mail), then the body HTML as given.
QString page(const Mail &mail, const QString &html, const QString &date, bool blockRemote);
// "&", "<" and ">" as entities, the ampersand first; nothing else changes.
QString escaped(QString text);
// The title of the print job: the subject, or "Message".
QString title(const Mail &mail);

// The print panel: readies `printer` and answers whether to print. Qt's print dialog,
// unless replaced (the tests put a printer to a file in its place).
using Panel = std::function<void(QPrinter &printer, std::function<void(bool accepted)> answer)>;
void setPanel(Panel panel);
// The one printer of the process, so the panel remembers the last choices.
QPrinter &printer();

// The print of one message, from the page's load to the pages sent.
class Job : public QObject {
    Q_OBJECT

public:
    enum class Stage { loading, panel, printing, done };

    // Loads `address`, a printed page served by the printer's profile, the only place its
    // page may go.
    Job(QString title, QUrl address);
    ~Job() override;

    // The page, made by the web module.
    QObject *const web;
    const QString title;

    Stage stage() const { return m_stage; }

signals:
    // The panel closed and the pages went out, or the print ended without them.
    void finished(bool printed);

private:
    void loaded(bool ok);
    void answered(bool accepted);
    void write(const QByteArray &pdf);
    void finish(bool printed, const QString &failure = {});

    QUrl m_address;
    Stage m_stage = Stage::loading;
    bool m_toFile = false;
    QString m_file;
};

// The latest job while it runs, else null.
Job *job();

} // namespace Printer
