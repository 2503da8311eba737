#pragma once
// A search field with a cancel button "Huỷ" that is always shown. Its hint is drawn smaller where it
// is too long for the field (down to 12 points), so that it reads whole on a narrow window.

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

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The clear button only with text to clear, and the hint's size fitted to the room left.
    void fitToText();

    TextField* field_;
    QPushButton* cancel_;
};
