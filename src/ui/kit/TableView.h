#pragma once
// A list of sections of rows, plain or inset-grouped, asking its source for everything, like the
// phone's table view. Row actions (the phone's swipe to the left) open with a left drag on a row,
// or from the row's context menu.
//
// Rows and section headers are asked for lazily: only those in view plus a margin exist as
// widgets; the rest take an estimated height until they come near the view, and those scrolled
// far away are handed back (deleted) and asked for again when they return. cellAt and headerAt
// ask for the row or header on demand, so every row stays reachable from code.

#include "Appearance.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <vector>

class QLabel;
class QMenu;
class RichLabel;

struct IndexPath {
    int section = 0;
    int row = 0;
    bool operator==(const IndexPath&) const = default;
};

struct RowAction {
    QString title;
    bool destructive = false;
    // Runs the action; call done(true) when it was carried out, done(false) to put the row back.
    std::function<void(std::function<void(bool performed)> done)> handler;
};

class TableCell : public QWidget {
    Q_OBJECT
public:
    enum class Style { Default, Subtitle };
    explicit TableCell(Style style = Style::Default, QWidget* parent = nullptr);

    QLabel* textLabel() const { return text_; }
    // The detail line: plain text through setText, or runs through setRuns.
    RichLabel* detailLabel() const { return detail_; }
    void setDisclosureIndicator(bool shown);
    bool hasDisclosureIndicator() const { return disclosure_; }
    void setBackground(const DynamicColor& color);
    // Custom cells lay their own views out in contentView (the labels above are then hidden).
    QWidget* contentView() const { return content_; }
    void useCustomContent();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* text_;
    RichLabel* detail_;
    QWidget* content_;
    QWidget* labels_;
    bool disclosure_ = false;
    DynamicColor background_{QColor(255, 255, 255), QColor(28, 28, 30)};
};

class TableViewSource {
public:
    virtual ~TableViewSource() = default;
    virtual int numberOfSections() { return 1; }
    virtual int numberOfRows(int section) = 0;
    virtual TableCell* cellForRow(const IndexPath& index) = 0;
    virtual QWidget* headerForSection(int) { return nullptr; }
    virtual void didSelectRow(const IndexPath&) {}
    // Asked each time the user starts to open a row's actions.
    virtual std::vector<RowAction> trailingActions(const IndexPath&) { return {}; }
};

class TableView : public QScrollArea {
    Q_OBJECT
public:
    enum class Style { Plain, InsetGrouped };
    explicit TableView(Style style = Style::InsetGrouped, QWidget* parent = nullptr);

    void setSource(TableViewSource* source) { source_ = source; }
    // Forgets every section and row and asks the source again (rows in view at once, others later).
    void reloadData();
    void setBackground(const DynamicColor& color);
    // Lines between rows (on by default); takes effect at the next reload.
    void setSeparatorsShown(bool shown) { separators_ = shown; }
    // Dragging the list ends editing (the keyboard closes).
    void setDismissesKeyboardOnDrag(bool on) { dismissKeyboard_ = on; }
    // Pull to refresh: a drag down or a wheel turn up past the top of the list runs handler and
    // shows the indicator until endRefreshing. A pull while refreshing does nothing.
    void setRefreshHandler(std::function<void()> handler);
    void endRefreshing();
    bool isRefreshing() const { return refreshing_; }
    QWidget* refreshIndicator() const { return refreshIndicator_; }
    // A view above the first section that scrolls with the rows (null: none). The table owns it.
    void setTableHeaderView(QWidget* header);
    QWidget* tableHeaderView() const { return tableHeader_; }

    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRows(int section) const;
    // The row's cell, asked from the source now when the row is not built yet; null when out of range.
    TableCell* cellAt(const IndexPath& index) const;
    // The section's header (asked on demand as cellAt), or null when the source gives none.
    QWidget* headerAt(int section) const;

    // What a tap on a row does.
    void tapRow(const IndexPath& index);
    // The titles of the actions the row offers now (asks the source).
    QStringList offeredActions(const IndexPath& index);
    // Carries out the row action of that title, as a tap on it would; false when not offered.
    bool performAction(const IndexPath& index, const QString& title);
    // Opens the row's context menu (not blocking) and returns it; null when the row offers nothing.
    QMenu* openContextMenu(const IndexPath& index);
    // Shows the action buttons at the row's trailing end, as a left drag does.
    bool revealActions(const IndexPath& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    // A view's place in the body. measured: height came from the view (kept after it is dropped,
    // as the guess for its next build); measuredWidth: the width the built view was measured at.
    struct Slot {
        int y = 0;
        int height = 0;
        int measuredWidth = -1;
        bool measured = false;
    };
    struct Row {
        QPointer<QWidget> frame;
        QPointer<TableCell> cell;
        QPointer<QWidget> actions;
        IndexPath index;
        QPoint pressAt;
        bool pressed = false; // the primary button is down on the row
        bool dragging = false;
        Slot slot;
    };
    struct Section {
        QPointer<QWidget> header;
        bool headerAsked = false; // the source may give no header; then it takes no room
        Slot headerSlot;
        std::vector<Row> rows;
    };
    bool validIndex(const IndexPath& index) const;
    Row* rowFor(QObject* o);
    // The row with its cell built (asked from the source when it is not); null when out of range.
    Row* builtRow(const IndexPath& index);
    void buildRow(Row& row, int rowsInSection);
    void buildHeader(int section);
    void dropRow(Row& row);
    void dropHeader(Section& section);
    // Places every built view, builds those within the view's margin and, when dropFar, drops
    // those far outside it; sizes the body to the whole list.
    void layoutRows(bool dropFar);
    int measure(QWidget* view, int width) const;
    void closeActions();
    // A press moved by delta since it began: ends editing and pulls to refresh as it says.
    void pressMoved(QPoint delta);
    void pullToRefresh();
    void placeRefreshIndicator();
    void run(const IndexPath& index, const RowAction& action);

    Style style_;
    TableViewSource* source_ = nullptr;
    QWidget* body_;
    std::vector<Section> sections_;
    Slot tableHeaderSlot_;
    QPointer<QMenu> menu_;
    QPointer<QWidget> tableHeader_;
    DynamicColor background_{QColor(242, 242, 247), QColor(0, 0, 0)};
    bool dismissKeyboard_ = false;
    bool separators_ = true;
    std::function<void()> refreshHandler_;
    QWidget* refreshIndicator_ = nullptr;
    bool refreshing_ = false;
    bool pulledThisPress_ = false;
    QPoint bodyPressAt_;
    bool bodyPressed_ = false;
    bool userScroll_ = false; // the scroll under way comes from the person (wheel, bar, keys)
    bool laying_ = false;
    bool layoutAgain_ = false;
    // Running averages of measured heights, the estimate for views not built yet.
    double rowHeightSum_ = 0;
    int rowsMeasured_ = 0;
    double headerHeightSum_ = 0;
    int headersMeasured_ = 0;
};
