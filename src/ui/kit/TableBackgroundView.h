#pragma once
// A view behind a table's rows that fills what the table shows (its empty text, for one). It
// follows the table's size, takes no taps, and goes with the table.

class QWidget;
class TableView;

// Puts view behind the rows of table, in place of the one there (null: none). The table owns it.
void setTableBackgroundView(TableView* table, QWidget* view);
// The view behind table's rows, or null.
QWidget* tableBackgroundView(TableView* table);
