#pragma once
// Qt reads "&" in the text of a button, a tool button or a menu item as the mark of a keyboard
// shortcut: it hides the "&" and underlines the next character. Our titles, and the names people
// type into them, mean the character itself, so every text the app hands to one goes through here.

#include <QString>

inline QString buttonTitle(const QString& title)
{
    QString text = title;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}
