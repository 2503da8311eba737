#include "SearchBar.h"

#include "Fonts.h"
#include "Symbols.h"
#include "TextField.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

SearchBar::SearchBar(const QString& placeholder, QWidget* parent) : QWidget(parent)
{
    setObjectName("kit.searchBar");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    field_ = new TextField(this);
    field_->setObjectName("kit.searchBar.field");
    field_->setPlaceholderText(placeholder);
    TextField::Look look;
    look.background = DynamicColor(QColor(118, 118, 128, 31), QColor(118, 118, 128, 61));
    look.text = DynamicColor(QColor(0, 0, 0), QColor(255, 255, 255));
    look.cornerRadius = 10;
    look.leftPadding = 4;
    field_->setLook(look);
    field_->setMinimumHeight(36);
    connect(field_, &QLineEdit::textChanged, this, [this] { fitToText(); });
    // The magnifier is the same grey in both styles.
    field_->addAction(QIcon(Symbols::pixmap("magnifyingglass", 16, QColor(142, 142, 147))),
                      QLineEdit::LeadingPosition);
    row->addWidget(field_, 1);
    cancel_ = new QPushButton("Huỷ", this);
    cancel_->setObjectName("kit.searchBar.cancel");
    cancel_->setFlat(true);
    cancel_->setFont(Fonts::system(16));
    // As wide as its title: the field keeps the rest, for its placeholder.
    cancel_->setFixedWidth(cancel_->fontMetrics().horizontalAdvance(cancel_->text()) + 16);
    // The system tint, readable in both styles.
    Appearance::bind(cancel_, QPalette::ButtonText, DynamicColor(QColor(0, 122, 255), QColor(10, 132, 255)));
    row->addWidget(cancel_);
    field_->onEditingChanged = [this] {
        if (onTextChanged) onTextChanged(field_->text());
    };
    field_->onReturn = [this] {
        if (onSearch) onSearch();
    };
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel) onCancel();
    });
}

void SearchBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitToText();
}

void SearchBar::fitToText()
{
    constexpr double kSize = 16;
    constexpr double kSmallest = 12;
    const bool empty = field_->text().isEmpty();
    // An empty field keeps no room for a clear button it does not show.
    if (field_->isClearButtonEnabled() == empty) field_->setClearButtonEnabled(!empty);
    double size = kSize;
    if (empty && !field_->placeholderText().isEmpty()) {
        // The hint's room: from where the text starts to the field's inner right edge.
        const int room =
            field_->width() - field_->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() - 6;
        auto needed = [&](double at) {
            return QFontMetrics(Fonts::system(at)).horizontalAdvance(field_->placeholderText());
        };
        while (size > kSmallest && needed(size) > room)
            size -= 0.5;
    }
    const QFont font = Fonts::system(size);
    if (field_->font() != font) field_->setFont(font);
}

QString SearchBar::text() const
{
    return field_->text();
}

void SearchBar::setText(const QString& text)
{
    field_->setText(text);
}
