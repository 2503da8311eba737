#pragma once
// A view in the back of a table, where the rows would be (its empty text, for one): it fills the
// table's visible area, follows its size, takes no taps, and goes with the table.

class QWidget;
class TableView;

// Puts view behind the rows of table, in place of the one there (null: none). The table owns it.
void setTableBackgroundView(TableView* table, QWidget* view);
// The view behind table's rows, or null.
QWidget* tableBackgroundView(TableView* table);
