#pragma once
// The one bridge between the logic's UTF-8 std::string texts (money, quantity, hints) and Qt's.

#include <QString>

#include <string>

inline QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

inline std::string ss(const QString& text)
{
    return text.toStdString();
}
