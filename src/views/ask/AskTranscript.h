#pragma once

#include "ask/Conversation.h"
#include "model/Account.h"
#include "views/ask/AskBlocks.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QVariantList>

#include <memory>
#include <QtQml/qqmlregistration.h>

// What the answer views draw of the cached mail and the accounts, gathered once per change.
struct AskContext {
    MailIndex mails;
    QList<Account> accounts;
    QDateTime now = QDateTime::currentDateTime();
    bool agentProvider = false; // the Ask job's provider answers as an agent
    std::shared_ptr<RowDates> dates = std::make_shared<RowDates>(); // the rows' date texts at `now`
};

// The answer blocks as the views draw them: one map per part.
namespace AskParts {
QVariantMap part(const Gen::Part &part, const AskContext &context);
QVariantList parts(const QList<Gen::Part> &parts, const AskContext &context);
// A tool step's card with its child steps' cards.
QVariantMap card(const Step &step, const QList<Step> &children, bool live, const AskContext &context);
// A message line of a tool card or a cited message's card.
QVariantMap mail(const Mail &mail, const AskContext &context);
} // namespace AskParts

// The answer blocks of one text step, one row each. While the text streams only the blocks
// that changed are drawn again: the others keep their row, their map and their views.
class AskPartList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the steps")

public:
    enum Role { PartRole = Qt::UserRole + 1 };
    explicit AskPartList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The blocks now; `force` makes every block's map again (the mail changed).
    void update(const QList<Gen::Part> &parts, const AskContext &context, bool force);

private:
    struct Row {
        Gen::Part part;
        QVariantMap map; // AskParts::part of it
    };
    QList<Row> m_rows;
};

// The top-level steps of one agent turn, one row each: a text's answer blocks, a tool card
// with the cards of its child steps, or a thinking row. A change touches only its rows.
class AskSteps : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the turns")

public:
    enum Role { IdRole = Qt::UserRole + 1, KindRole, PartsRole, CardRole, TextRole, LiveRole };
    explicit AskSteps(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The turn's steps now; `force` redraws rows whose steps did not change (the mail changed).
    void update(const QList<Step> &steps, bool live, const QStringList &known, const AskContext &context, bool force);

private:
    struct Row {
        Step step;
        QList<Step> children;
        bool live = false;
        QStringList known;             // text steps only
        AskPartList *parts = nullptr;  // text steps only
        QVariantMap card;
    };
    // Brings the row to the step; the roles whose values changed.
    QList<int> fill(Row &row, const Step &step, QList<Step> children, bool live, const QStringList &known,
                    const AskContext &context, bool force);
    void drop(qsizetype from);
    QList<Row> m_rows;
};

// The turns of the open conversation, one row each, with what each shows now.
class AskTurns : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the Ask page's")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        QuestionRole,
        AgentRole,
        PendingRole,
        WorkingRole,
        ErrorRole,
        FooterRole,
        PartsRole,
        NoteRole,
        StepsRole,
    };
    explicit AskTurns(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The conversation now; `force` redraws every turn (the mail or the provider changed).
    void update(const Conversation &chat, const AskContext &context, bool force);

private:
    struct Row {
        Turn turn;
        QString working;  // "" while no working line shows
        QString error;    // "" without an error box
        QString footer;   // "" without a footer
        QVariantList parts;
        bool note = false;
        AskSteps *steps = nullptr;
    };
    void fill(Row &row, const Turn &turn, const AskContext &context, bool force) const;
    QList<Row> m_rows;
    QStringList m_known; // the conversation's message ids at the last update
};
