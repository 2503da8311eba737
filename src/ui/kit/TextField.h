#pragma once
// A one-line text field: keyboard kind, placeholder, rounded look in colours that follow the style,
// edit callbacks that fire for the user's edits only, and an optional bar shown above the keyboard.

#include "Appearance.h"
#include "Keyboard.h"

#include <QLineEdit>

#include <functional>

class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    void setKeyboard(KeyboardKind kind);
    KeyboardKind keyboard() const { return keyboard_; }

    // What the keyboard's return key says (an input-method hint on a desktop).
    enum class ReturnKey { Default, Search, Done };
    void setReturnKey(ReturnKey key) { returnKey_ = key; }
    ReturnKey returnKey() const { return returnKey_; }
    // A button that clears the text, shown while the field is being edited and holds text.
    void setClearButtonWhileEditing(bool on);
    bool clearButtonWhileEditing() const { return clearWhileEditing_; }
    // No automatic capitalisation, correction or prediction (names, logins).
    void setPlainTextEntry();

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    struct Look {
        DynamicColor background;
        DynamicColor text;
        DynamicColor border;   // invalid: none
        double borderWidth = 0.5;
        double cornerRadius = 8;
        int leftPadding = 10;
        int rightPadding = 10;
    };
    void setLook(const Look& look);

    // Shown above the keyboard while this field is being edited ("Xong" bars).
    void setInputAccessory(QWidget* accessory);
    QWidget* inputAccessory() const { return accessory_; }

    std::function<void()> onEditingChanged; // each user edit (not texts set in code)
    std::function<void()> onEditingBegan;
    std::function<void()> onEditingEnded;
    std::function<void()> onReturn;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void placeAccessory();

    KeyboardKind keyboard_ = KeyboardKind::Default;
    ReturnKey returnKey_ = ReturnKey::Default;
    bool clearWhileEditing_ = false;
    Look look_;
    QWidget* accessory_ = nullptr;
};
