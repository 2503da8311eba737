#include "TextField.h"

#include "Fonts.h"

#include <QPainter>
#include <QPainterPath>

TextField::TextField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setFont(Fonts::system(16));
    setMinimumHeight(36);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    look_.background = DynamicColor(QColor(255, 255, 255), QColor(38, 42, 51));
    look_.text = DynamicColor(QColor(26, 31, 41), QColor(237, 241, 247));
    setLook(look_);
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (onEditingChanged) onEditingChanged();
    });
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (onReturn) onReturn();
    });
}

void TextField::setKeyboard(KeyboardKind kind)
{
    keyboard_ = kind;
    switch (kind) {
    case KeyboardKind::NumberPad: setInputMethodHints(Qt::ImhDigitsOnly); break;
    case KeyboardKind::DecimalPad: setInputMethodHints(Qt::ImhFormattedNumbersOnly); break;
    case KeyboardKind::Email: setInputMethodHints(Qt::ImhEmailCharactersOnly); break;
    case KeyboardKind::Url: setInputMethodHints(Qt::ImhUrlCharactersOnly); break;
    case KeyboardKind::Default: setInputMethodHints(Qt::ImhNone); break;
    }
}

void TextField::setLook(const Look& look)
{
    look_ = look;
    Appearance::bind(this, QPalette::Text, look_.text);
    Appearance::bind(this, QPalette::Base, QColor(Qt::transparent));
    setTextMargins(look_.leftPadding, 0, look_.rightPadding, 0);
    update();
}

void TextField::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double inset = look_.border.isValid() ? look_.borderWidth / 2 : 0;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), look_.cornerRadius,
                            look_.cornerRadius);
        p.fillPath(path, look_.background.resolved());
        if (look_.border.isValid()) p.strokePath(path, QPen(look_.border.resolved(), qMax(1.0, look_.borderWidth)));
    }
    QLineEdit::paintEvent(event);
}

void TextField::setInputAccessory(QWidget* accessory)
{
    if (accessory_ && accessory_ != accessory) accessory_->hide();
    accessory_ = accessory;
    if (!accessory_) return;
    accessory_->hide();
    // The bar moves to the window while shown; it goes when the field goes.
    connect(this, &QObject::destroyed, accessory_, &QObject::deleteLater);
}

void TextField::placeAccessory()
{
    QWidget* host = window();
    if (!accessory_ || !host) return;
    if (accessory_->parentWidget() != host) accessory_->setParent(host);
    const int h = accessory_->sizeHint().height();
    accessory_->setGeometry(0, host->height() - h, host->width(), h);
    accessory_->show();
    accessory_->raise();
}

void TextField::setClearButtonWhileEditing(bool on)
{
    clearWhileEditing_ = on;
    setClearButtonEnabled(on && hasFocus());
}

void TextField::setPlainTextEntry()
{
    setInputMethodHints(inputMethodHints() | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
}

QVariant TextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImEnterKeyType) {
        switch (returnKey_) {
        case ReturnKey::Search: return Qt::EnterKeySearch;
        case ReturnKey::Done: return Qt::EnterKeyDone;
        case ReturnKey::Default: break;
        }
    }
    return QLineEdit::inputMethodQuery(query);
}

void TextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (clearWhileEditing_) setClearButtonEnabled(true);
    placeAccessory();
    if (onEditingBegan) onEditingBegan();
}

void TextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (clearWhileEditing_) setClearButtonEnabled(false);
    if (accessory_) accessory_->hide();
    if (onEditingEnded) onEditingEnded();
}
