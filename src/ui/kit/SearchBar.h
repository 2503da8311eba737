#pragma once
// A search field with a cancel button "Huỷ" that is always shown.

#include <QWidget>

#include <functional>

class TextField;
class QPushButton;

class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(const QString& placeholder, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text); // fires nothing
    TextField* field() const { return field_; }
    QPushButton* cancelButton() const { return cancel_; }

    std::function<void(const QString&)> onTextChanged; // each user edit
    std::function<void()> onSearch;                    // the keyboard's search (return) key
    std::function<void()> onCancel;                    // "Huỷ"

private:
    TextField* field_;
    QPushButton* cancel_;
};
