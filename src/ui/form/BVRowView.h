#pragma once
// The card every cost line of the invoice form is drawn in: a content stack that each kind of row
// fills, a header line with the delete button, the amount footer, and the factories for captions,
// fields and segments the rows share. A row computes nothing: the form asks for its record with
// rawDictionary(), has the store price it and hands the amount back with setAmountText(). Every
// edit by the user calls onChange; texts and selections set in code never do.

#include "Json.h"
#include "Keyboard.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>

class BVPriceInputView;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SegmentedControl;
class TextField;

class BVRowView : public QWidget {
    Q_OBJECT
  public:
    explicit BVRowView(QWidget* parent = nullptr);

    // The row's record, a new JSON object (empty for the base).
    virtual Json rawDictionary() const;
    // Fills the row's controls from a record (nothing for the base).
    virtual void loadFromDictionary(const Json& record);

    void setAmountText(const QString& text);
    QLabel* amountLabel() const { return amountLabel_; }
    QVBoxLayout* stack() const { return stack_; }

    std::function<void()> onChange;
    std::function<void(BVRowView* row)> onDelete;

    // Calls onChange when it is set.
    void changed();

    // The shared building blocks.
    QLabel* caption(const QString& text) const;
    // A field whose every user edit calls changed().
    TextField* fieldWithPlaceholder(const QString& placeholder, KeyboardKind keyboard);
    // Segments with the first one selected; every user change calls changed().
    SegmentedControl* segmentedWithItems(const QStringList& titles);
    // The field read as a number: 0 when empty or unreadable.
    static double numberOf(const TextField* field);
    // Shows the number with a decimal comma (at most three decimals); 0 shows an empty field.
    static void setField(TextField* field, double number);
    // Records from before price units hold the price in đồng under resolvedKey and no "priceUnit":
    // such a price goes into the input as a typed value in "Nghìn". True when it did.
    static bool applyLegacyPriceFromDict(const Json& record, const std::string& resolvedKey,
                                         BVPriceInputView* input);
    // The title field and the delete button in one line.
    QWidget* headerRowWithTitleField(TextField* titleField);
    void deleteTapped();
    // "THÀNH TIỀN" and the amount.
    QWidget* amountFooterRow();

    QPushButton* deleteButton() const { return deleteButton_; }

    // The hint under a weighing-code field: the reading of text, in the quiet colour while empty,
    // green when the code reads and red when it does not (the form's sale code shows it too).
    static void showWeightHint(QLabel* hint, const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Runs handler on each user edit of field, before the factory's changed().
    static void addEditHandler(TextField* field, std::function<void()> handler);
    // Runs handler on each user change of the segments, before the factory's changed().
    static void addChangeHandler(SegmentedControl* segments, std::function<void()> handler);
    // The hint label under a weighing-code field, on one line so a long text never widens the row.
    static QLabel* makeWeightHint();
    // The value under key read as an integer (0 when absent), held within int.
    static int intForKey(const Json& record, std::string_view key);

  private:
    QVBoxLayout* stack_;
    QLabel* amountLabel_;
    QPushButton* deleteButton_ = nullptr;
};
