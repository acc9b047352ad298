#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Reading the List-Unsubscribe headers into the links an unsubscribe action can use.
namespace Unsubscribe {

struct Links {
    std::optional<QUrl> https;  // never an http link
    std::optional<QUrl> mailto;
    bool oneClick = false; // List-Unsubscribe-Post asks for one-click and there is an https link
};

struct MailtoParts {
    QString to;
    QString subject; // "Unsubscribe" when the link names none
    QString body;
};

// `header` is the List-Unsubscribe value, `post` List-Unsubscribe-Post ("" when absent).
Links parse(const QString &header, const QString &post);
MailtoParts mailto(const QUrl &url);

} // namespace Unsubscribe
