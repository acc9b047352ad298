#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

class RichController;

// What the templates popover lists and does: the saved templates in their order (an empty
// name reads "Untitled"), inserting one into an editor, and opening their settings.
class TemplateChoices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // [{id, title}] in the order of Prefs.templates
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    explicit TemplateChoices(QObject *parent = nullptr);

    QVariantList rows() const;
    // The template's HTML, as house-style text, at the editor's caret or over its selection.
    Q_INVOKABLE void choose(const QString &id, RichController *controller) const;
    // The settings window at the Reading & Writing pane, where templates are edited.
    Q_INVOKABLE void editTemplates() const;

signals:
    void rowsChanged();
};
