#pragma once
// What an alert or an action sheet shows: title, message, text fields and buttons with their handlers.

#include "Keyboard.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class Presentation;

enum class ActionRole { Default, Cancel, Destructive };

struct AlertAction {
    QString title;
    ActionRole role = ActionRole::Default;
    // Gets the texts of the alert's fields (empty without fields).
    std::function<void(const QStringList& fieldTexts)> handler;
};

struct AlertField {
    QString placeholder;
    QString text;
    KeyboardKind keyboard = KeyboardKind::Default;
    bool secure = false;
    // A button that clears the text while the field is edited.
    bool clearButton = false;
    // No automatic capitalisation or correction (addresses, names).
    bool plainEntry = false;
    // Runs after each edit of this field with the alert as shown (its fields, its message).
    std::function<void(Presentation& shown)> onEdit;
};

class Alert {
public:
    enum class Style { Alert, ActionSheet };

    Alert(const QString& title, const QString& message, Style style = Style::Alert)
        : title(title), message(message), style(style)
    {
    }
    static Alert actionSheet(const QString& title, const QString& message)
    {
        return Alert(title, message, Style::ActionSheet);
    }

    Alert& addAction(const QString& title, ActionRole role = ActionRole::Default, std::function<void()> handler = {})
    {
        actions.push_back({title, role, [handler](const QStringList&) {
                               if (handler) handler();
                           }});
        return *this;
    }
    Alert& addAction(const QString& title, ActionRole role, std::function<void(const QStringList&)> handler)
    {
        actions.push_back({title, role, std::move(handler)});
        return *this;
    }
    Alert& addTextField(const QString& placeholder, const QString& text = {},
                        KeyboardKind keyboard = KeyboardKind::Default, bool secure = false)
    {
        AlertField field;
        field.placeholder = placeholder;
        field.text = text;
        field.keyboard = keyboard;
        field.secure = secure;
        fields.push_back(std::move(field));
        return *this;
    }

    QString title;
    QString message;
    Style style;
    std::vector<AlertAction> actions;
    std::vector<AlertField> fields;
};
