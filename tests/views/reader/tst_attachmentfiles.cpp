// Attachment thumbnails of PDF files: the first page's top, where its heading is, with an
// edge that parts a white page from the tile. The page is written with Qt's PDF writer and
// read back by the PDF library the program uses.
#include "views/reader/AttachmentFiles.h"

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

class TestAttachmentFiles : public QObject {
    Q_OBJECT

private slots:
    void pdfThumbnailShowsThePageTopWithAnEdge()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        {
            QPdfWriter writer(path);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            // A heading bar across the top tenth of an otherwise white page.
            const QRect page(0, 0, writer.width(), writer.height());
            painter.fillRect(QRect(page.width() / 10, page.height() / 25, page.width() * 8 / 10, page.height() / 20), Qt::black);
        }
        const QSize size(68, 68);
        const QImage thumb = AttachmentFiles::thumbnail(path, QStringLiteral("application/pdf"), size);
        QCOMPARE(thumb.size(), size);

        // The heading is in view: the top rows hold dark pixels.
        int dark = 0;
        for (int y = 0; y < size.height() / 4; ++y)
            dark += qGray(thumb.pixel(size.width() / 2, y)) < 80 ? 1 : 0;
        QVERIFY2(dark > 0, "the page's heading is cropped away");

        // The edge: every side darker than the white page beside it.
        const int mid = size.height() / 2;
        const QList<QPoint> sides{{0, mid}, {size.width() - 1, mid}, {mid, 0}, {mid, size.height() - 1}};
        for (const QPoint &side : sides)
            QVERIFY2(qGray(thumb.pixel(side)) < 235, qPrintable(QStringLiteral("no edge at %1,%2").arg(side.x()).arg(side.y())));
        QCOMPARE(qGray(thumb.pixel(size.width() / 2, size.height() * 3 / 4)), 255);
    }
};

QTEST_MAIN(TestAttachmentFiles)
#include "tst_attachmentfiles.moc"
