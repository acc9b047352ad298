#pragma once

#include "model/AIProvider.h"

#include <QByteArray>
#include <QString>

#include <exception>

// The one error of the AI layer: a sentence the caller shows to the user unchanged.
struct AIFailure : std::exception {
    QString text;

    explicit AIFailure(QString sentence) : text(std::move(sentence)), utf8(text.toUtf8()) {}
    const char *what() const noexcept override { return utf8.constData(); }

    // The sentences of the router and the answer readers.
    static QString off() { return QStringLiteral("AI is off"); }
    static QString codexMissing() { return QStringLiteral("Codex isn't installed (npm install -g @openai/codex, then codex login)"); }
    static QString claudeMissing()
    {
        return QStringLiteral("Claude Code isn't installed (https://claude.com/claude-code), or run claude once to sign in");
    }
    static QString geminiMissing() { return QStringLiteral("Gemini CLI isn't installed (brew install gemini-cli)"); }
    static QString noKey(AIProvider provider);
    static QString badBaseURL() { return QStringLiteral("That base URL isn't valid"); }
    static QString httpStatus(int status) { return QStringLiteral("HTTP ") + QString::number(status); }

private:
    QByteArray utf8;
};
