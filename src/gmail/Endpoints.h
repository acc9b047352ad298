#pragma once

#include <QString>
#include <QUrl>
#include <chrono>

// Where the Gmail client and Google sign-in send their requests, and their waits. The
// defaults are Google's; tests and the probes point them at a stand-in on loopback.
struct Endpoints {
    // The per-user root of the REST API and of its upload variant.
    QUrl api = QUrl(QStringLiteral("https://gmail.googleapis.com/gmail/v1/users/me/"));
    QUrl upload = QUrl(QStringLiteral("https://gmail.googleapis.com/upload/gmail/v1/users/me/"));
    QUrl authorize = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    QUrl token = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    // The first wait before retrying a rate refusal; each later wait doubles it.
    std::chrono::milliseconds backoff{1000};
    // How long sign-in waits for the browser's redirect.
    std::chrono::milliseconds signIn{300'000};

    // The endpoints in force: those last installed with use(), else Google's, each replaced
    // by the URL under "gmailEndpoint", "gmailUploadEndpoint", "googleAuthorizeEndpoint" or
    // "googleTokenEndpoint" in the standard settings when one is stored there.
    static Endpoints current();
    static void use(const Endpoints &endpoints);
    // Back to Google's own.
    static void reset();

    // Replaces `url` by the https URL stored under `key` in the standard settings, when
    // there is a valid one; http only for a loopback host. Microsoft's sign-in takes its endpoints the same way.
    static void fromSettings(QUrl &url, const char *key);
};
