#pragma once

// The stand-in of Gmail and Google's OAuth endpoints (fake_google.py), started for one
// test case and pointed to through Endpoints.

#include "gmail/Endpoints.h"
#include "gmail/Http.h"
#include "support/Programs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTest>

#include "platform/Paths.h"

// The failure of type E that a task ends with; the test stops when it ends otherwise.
template <typename E, typename T>
E failureOf(QCoro::Task<T> &&task)
{
    try {
        Async::wait(std::move(task));
    } catch (const E &error) {
        return error;
    }
    qFatal("the expected failure was not thrown");
}

class FakeGoogle {
public:
    FakeGoogle()
    {
        if (const QByteArray missing = Programs::missing("python3", "python3"); !missing.isEmpty())
            qFatal("%s", missing.constData());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"), {qEnvironmentVariable("TIDEWICK_FAKE_GOOGLE")});
        m_port = Programs::line(m_process).toUShort();
        if (m_port == 0)
            qFatal("the stand-in did not start");
        Endpoints endpoints;
        endpoints.api = url("/gmail/v1/users/me/");
        endpoints.upload = url("/upload/gmail/v1/users/me/");
        endpoints.authorize = url("/authorize");
        endpoints.token = url("/token");
        endpoints.backoff = std::chrono::milliseconds(10);
        Endpoints::use(endpoints);
    }
    ~FakeGoogle()
    {
        Endpoints::reset();
        m_process.kill();
        m_process.waitForFinished();
    }

    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)); }

    // The answers to "METHOD path" (path under the per-user root), in order; the last
    // one repeats. Each answer is [status, json] or [status, json, seconds of delay].
    void script(const QString &key, const QList<QJsonArray> &answers)
    {
        QJsonArray all;
        for (const QJsonArray &one : answers)
            all.append(one);
        post(QStringLiteral("/_script"), QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("answers"), all}});
    }
    void deny() { post(QStringLiteral("/_deny"), {}); }
    // Sent holds a message with this Message-ID, as if an earlier send had gone out.
    void fileInSent(const QString &messageId) { post(QStringLiteral("/_sent"), {{QStringLiteral("messageId"), messageId}}); }

    // Every API and OAuth request so far.
    QJsonArray log() { return state().value(QStringLiteral("log")).toArray(); }
    QJsonArray log(const QString &method, const QString &pathEnd)
    {
        QJsonArray out;
        for (const auto &entry : log()) {
            const QJsonObject o = entry.toObject();
            if (o.value(QStringLiteral("method")).toString() == method && o.value(QStringLiteral("path")).toString().endsWith(pathEnd))
                out.append(o);
        }
        return out;
    }
    int refreshes() { return state().value(QStringLiteral("refreshes")).toInt(); }

    // The OAuth client file the client reads, as the user would have placed it.
    static void writeClient()
    {
        QDir().mkpath(Paths::dataDir());
        QFile file(QDir(Paths::dataDir()).filePath(QStringLiteral("client.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"installed":{"client_id":"client-id","client_secret":"client-secret","redirect_uris":["http://localhost"]}})");
    }

private:
    QJsonObject state()
    {
        const auto answer = Async::wait(Http::send(m_network, QNetworkRequest(url(QStringLiteral("/_log"))), "GET"));
        return QJsonDocument::fromJson(answer.body).object();
    }
    void post(const QString &path, const QJsonObject &body)
    {
        QNetworkRequest request(url(path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        Async::wait(Http::send(m_network, request, "POST", QJsonDocument(body).toJson()));
    }

    QProcess m_process;
    quint16 m_port = 0;
    QNetworkAccessManager m_network;
};
