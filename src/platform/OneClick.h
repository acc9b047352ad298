#pragma once

#include <QCoroTask>
#include <QSslConfiguration>
#include <QUrl>

// The one-click unsubscribe request of RFC 8058: a POST of "List-Unsubscribe=One-Click"
// to the sender's HTTPS link. The link comes from the mail, so the request carries
// nothing of the user's: no cookies, no credentials (user info in the link is dropped),
// and it follows redirects only to HTTPS addresses.
namespace OneClick {

// Sends the request and returns the final HTTP status, or 0 when no HTTP answer came
// (no connection, time-out, TLS failure, a link that is not HTTPS). A redirect to a
// non-HTTPS address is not followed: its own status is returned. `tls` lets tests trust
// a loopback server.
QCoro::Task<int> post(QUrl url, QSslConfiguration tls = QSslConfiguration::defaultConfiguration());

} // namespace OneClick
