#include "views/app/MenuBarModel.h"

#include "mailbox/Mailbox.h"
#include "views/kit/Symbol.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

MenuBarModel::Summary MenuBarModel::summarize(const QList<Mail> &mails, const QList<Account> &accounts)
{
    const QString unread = QStringLiteral("UNREAD"), inbox = Mail::inboxLabel;
    QList<const Mail *> found;
    for (const Mail &mail : mails)
        if (mail.labels.contains(unread) && mail.labels.contains(inbox))
            found.append(&mail);
    Summary summary;
    summary.count = int(found.size());
    // Equal dates keep the list's order.
    const auto newer = [](const Mail *a, const Mail *b) { return a->date > b->date; };
    const qsizetype shown = std::min<qsizetype>(limit, found.size());
    std::partial_sort(found.begin(), found.begin() + shown, found.end(), [&](const Mail *a, const Mail *b) {
        return newer(a, b) || (!newer(b, a) && a < b); // pointers follow the list's order
    });
    for (qsizetype i = 0; i < shown; ++i) {
        const Mail &mail = *found.at(i);
        Row row;
        row.id = mail.id();
        row.name = mail.senderName();
        row.email = mail.fromEmail;
        row.subject = mail.subject;
        if (accounts.size() >= 2)
            for (const Account &account : accounts)
                if (account.email == mail.account) {
                    row.tint = account.tint;
                    break;
                }
        summary.rows.append(row);
    }
    return summary;
}

QString MenuBarModel::menuLabel(const QString &text)
{
    constexpr qsizetype longest = 60;
    QString line = text;
    for (QChar &c : line)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            c = u' ';
    line = line.simplified();
    if (line.size() > longest)
        line = line.left(longest - 1).trimmed() + QChar(0x2026);
    return line.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString MenuBarModel::countLine(int count)
{
    return count > 0 ? QStringLiteral("Inbox · %1 unread").arg(count) : QStringLiteral("All read");
}

QString MenuBarModel::shownSubject(const QString &subject)
{
    return subject.isEmpty() ? QStringLiteral("(no subject)") : subject;
}

QString MenuBarModel::rowLine(const Row &row)
{
    return menuLabel(row.name + QStringLiteral(": ") + shownSubject(row.subject));
}

MenuBarModel::MenuBarModel(Mailbox &box, QObject *parent) : QObject(parent), m_box(box)
{
    connect(&box, &Mailbox::mailsChanged, this, &MenuBarModel::refresh);
    connect(&box, &Mailbox::accountsChanged, this, &MenuBarModel::refresh);
    m_summary = summarize(box.mails(), box.accounts());
}

void MenuBarModel::refresh()
{
    Summary now = summarize(m_box.mails(), m_box.accounts());
    if (now == m_summary)
        return;
    m_summary = std::move(now);
    emit changed();
}

QVariantList MenuBarModel::rowList() const
{
    QVariantList list;
    for (const Row &row : m_summary.rows)
        list.append(QVariantMap{{QStringLiteral("id"), row.id},
                                {QStringLiteral("name"), row.name},
                                {QStringLiteral("email"), row.email},
                                {QStringLiteral("subject"), row.subject},
                                {QStringLiteral("shownSubject"), shownSubject(row.subject)},
                                {QStringLiteral("tint"), row.tint}});
    return list;
}

namespace MenuBarLabel {

QImage image(int count, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont symbols(Symbols::family);
    symbols.setPixelSize(pixels);
    painter.setFont(symbols);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    const QString glyph = Symbols::glyph(count > 0 ? QStringLiteral("envelope.badge.fill") : QStringLiteral("envelope"));
    painter.drawText(QRect(0, 0, pixels, pixels), Qt::AlignCenter, glyph);
    if (count > 0) {
        // The count on a badge in the lower right corner, where the icon has room.
        const QString number = count > 99 ? QStringLiteral("99+") : QString::number(count);
        QFont digits;
        digits.setPixelSize(std::max(7, pixels * 9 / 20));
        digits.setBold(true);
        const QFontMetrics metrics(digits);
        const int height = metrics.height();
        const int width = std::max(height, metrics.horizontalAdvance(number) + height / 2);
        const QRect badge(pixels - width, pixels - height, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xd9, 0x30, 0x25));
        painter.drawRoundedRect(badge, height / 2.0, height / 2.0);
        painter.setFont(digits);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, number);
    }
    return image;
}

QIcon icon(int count)
{
    QIcon icon;
    for (int pixels : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(image(count, pixels)));
    return icon;
}

} // namespace MenuBarLabel
