#pragma once
// "Panel Admin": the owner's list of the accounts on the account server, searchable, with a card
// per account whose tap changes its role or removes it. Every change goes straight to the server
// through BVCloud; the panel keeps only the last list it received.

#include "Json.h"
#include "TableView.h"
#include "ViewController.h"

#include <string>

class QLabel;
class TextField;

class BVAdminPanelVC : public ViewController, private TableViewSource {
    Q_OBJECT
  public:
    explicit BVAdminPanelVC(QWidget* parent = nullptr);

    // The header: the statistics label and the search field (kept in statsLabel and searchField).
    QWidget* buildHeader();
    // Fetches the list unless a fetch is running.
    void loadUsers();
    // Recomputes the shown entries and the statistics, then reloads the table.
    void applyFilter();
    void searchChanged();
    bool textFieldShouldReturn();
    static QString roleBadgeText(const std::string& role);
    static DynamicColor roleBadgeColor(const std::string& role);
    void changeRole(const std::string& role, const std::string& username);
    void confirmDeleteUser(const std::string& username, const std::string& shownName);
    void showAlert(const QString& title, const QString& message);

    TableView* tableView() const { return table_; }
    QLabel* statsLabel() const { return statsLabel_; }
    TextField* searchField() const { return searchField_; }
    const Json& allUsers() const { return allUsers_; }
    const Json& shownUsers() const { return shownUsers_; }
    bool loading() const { return loading_; }

  protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

  private:
    int numberOfRows(int section) override;
    TableCell* cellForRow(const IndexPath& index) override;
    void didSelectRow(const IndexPath& index) override;

    Json allUsers_ = Json::array();
    Json shownUsers_ = Json::array();
    bool loading_ = false;
    TableView* table_ = nullptr;
    QLabel* statsLabel_ = nullptr;
    TextField* searchField_ = nullptr;
};
