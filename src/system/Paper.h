#pragma once

#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPageRanges>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

class QPrinter;

// The printer's and the PDF reader's side of the process live in a module of their own
// (src/paper), which the process loads when it first prints a message or draws a PDF's
// thumbnail: linked into the program, their libraries would load before the window could
// show. Nothing here uses a printer's or a PDF document's own calls.
namespace Paper {

// What the print panel chose, read off the printer.
struct Choice {
    bool toFile = false; // "Print to File (PDF)"
    QString file;
    QPageLayout layout;
    QPageRanges ranges;
};

class Module {
public:
    virtual ~Module() = default;

    // The first page of the PDF file at `path`, drawn to cover `size` (its aspect kept); a
    // null image when the file is not a PDF it can read or has no page.
    virtual QImage pdfCover(const QString &path, QSize size) = 0;
    // The size of each page of the PDF file at `path`, in points; none when it is not a PDF
    // it can read.
    virtual QList<QSizeF> pdfPages(const QString &path) = 0;
    // Page `index` of that file drawn `width` pixels wide, its aspect kept; a null image
    // when there is no such page.
    virtual QImage pdfPage(const QString &path, int index, int width) = 0;

    // The one printer of the process, so the panel remembers the last choices.
    virtual QPrinter &printer() = 0;
    // Names the print job, as the panel and the printer's queue show it.
    virtual void name(QPrinter &printer, const QString &title) = 0;
    // Qt's print dialog over the focused window, or on its own over every window when none
    // has the focus (only the tray is open); `answer` hears whether to print.
    virtual void dialog(QPrinter &printer, std::function<void(bool accepted)> answer) = 0;
    virtual Choice choice(QPrinter &printer) = 0;
    // Each page of `pdf` drawn over a whole sheet of the paper printer (the PDF holds the
    // margins); the failure's text, or empty once the pages went out.
    virtual QString toPaper(QPrinter &printer, const QByteArray &pdf) = 0;
};

// The module (Modules "paper"), loaded on first use. Main thread only.
Module &module();

} // namespace Paper

// The module's one entry point, which it exports under this name.
inline constexpr const char *paperModuleEntry = "tidewick_paper_module";
