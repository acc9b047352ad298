// The printer's and the PDF reader's side of the process, loaded by Paper::module(): every
// use of Qt's print support and PDF types is here, so the program's start never loads
// their libraries.
#include "system/Paper.h"

#include <QBuffer>
#include <QDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace {

class Sheets : public Paper::Module {
public:
    QImage pdfCover(const QString &path, QSize size) override
    {
        QPdfDocument document;
        document.load(path);
        if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
            return {};
        const QSizeF page = document.pagePointSize(0);
        return document.render(0, page.toSize().scaled(size, Qt::KeepAspectRatioByExpanding));
    }

    QList<QSizeF> pdfPages(const QString &path) override
    {
        QList<QSizeF> sizes;
        if (QPdfDocument *document = opened(path))
            for (int page = 0; page < document->pageCount(); ++page)
                sizes.append(document->pagePointSize(page));
        return sizes;
    }

    QImage pdfPage(const QString &path, int index, int width) override
    {
        QPdfDocument *document = opened(path);
        if (!document || index < 0 || index >= document->pageCount() || width < 1)
            return {};
        const QSizeF page = document->pagePointSize(index);
        if (page.width() <= 0)
            return {};
        const QSize size(width, qMax(1, qRound(page.height() * width / page.width())));
        // Transparent where nothing is printed: laid on white paper.
        QImage paper(size, QImage::Format_ARGB32_Premultiplied);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        painter.drawImage(0, 0, document->render(index, size));
        return paper;
    }

    QPrinter &printer() override
    {
        // Made on the first print, not with the module: a printer asks the print system for
        // its printers, which a thumbnail has no need of.
        if (!m_printer)
            m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        return *m_printer;
    }

    void name(QPrinter &printer, const QString &title) override { printer.setDocName(title); }

    void dialog(QPrinter &printer, std::function<void(bool)> answer) override
    {
        auto *dialog = new QPrintDialog(&printer);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (QWindow *focused = QGuiApplication::focusWindow()) {
            dialog->winId(); // makes the native window that takes the transient parent
            dialog->windowHandle()->setTransientParent(focused);
            dialog->setWindowModality(Qt::WindowModal);
        } else {
            dialog->setWindowModality(Qt::ApplicationModal);
        }
        QObject::connect(dialog, &QDialog::finished, dialog, [answer = std::move(answer)](int result) {
            answer(result == QDialog::Accepted);
        });
        dialog->show();
    }

    Paper::Choice choice(QPrinter &printer) override
    {
        return {printer.outputFormat() == QPrinter::PdfFormat, printer.outputFileName(), printer.pageLayout(),
                printer.pageRanges()};
    }

    QString toPaper(QPrinter &printer, const QByteArray &pdf) override
    {
        QByteArray data = pdf;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        if (document.status() != QPdfDocument::Status::Ready || document.pageCount() == 0)
            return QStringLiteral("Couldn't print this message.");
        const bool fullPage = printer.fullPage();
        printer.setFullPage(true);
        QPainter painter;
        if (!painter.begin(&printer)) {
            printer.setFullPage(fullPage);
            return QStringLiteral("Couldn't reach the printer.");
        }
        // At no more than 300 dots per inch.
        const QRect sheet = printer.paperRect(QPrinter::DevicePixel).toRect();
        const qreal dpi = std::min(300, printer.resolution());
        for (int number = 0; number < document.pageCount(); ++number) {
            if (number > 0)
                printer.newPage();
            const QSizeF points = document.pagePointSize(number);
            const QImage image = document.render(number, (points * dpi / 72.0).toSize());
            painter.drawImage(QRect(QPoint(0, 0), sheet.size()), image);
        }
        painter.end();
        printer.setFullPage(fullPage);
        return {};
    }

private:
    // The document last previewed, kept while its pages are drawn one by one.
    QPdfDocument *opened(const QString &path)
    {
        if (m_shown && m_shownPath == path)
            return m_shown.get();
        auto document = std::make_unique<QPdfDocument>();
        document->load(path);
        if (document->status() != QPdfDocument::Status::Ready || document->pageCount() < 1)
            return nullptr;
        m_shown = std::move(document);
        m_shownPath = path;
        return m_shown.get();
    }

    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPdfDocument> m_shown;
    QString m_shownPath;
};

} // namespace

extern "C" Q_DECL_EXPORT Paper::Module *tidewick_paper_module()
{
    static Sheets *one = new Sheets;
    return one;
}
