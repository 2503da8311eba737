#pragma once
// "Lịch sử Bì": the tare entries newest first, to add, edit and delete. Editing here never changes
// a saved invoice. One list per reload: the table counts and shows the same list until the next
// reload, which follows the screen's own writes and every store notification.

#include "BVBiHistory.h"
#include "Json.h"
#include "TableView.h"
#include "ViewController.h"

#include <optional>
#include <string>

class Presentation;

class BVBiHistoryVC : public ViewController, private TableViewSource {
    Q_OBJECT
  public:
    explicit BVBiHistoryVC(QWidget* parent = nullptr);
    ~BVBiHistoryVC() override;

    // The entries as listed now, newest first.
    const Json& records() const { return records_; }
    static std::string codeOf(const Json& record, const std::string& key);
    static bool hasGross(const Json& record);
    static bool hasTare(const Json& record);

    void onAddBi();
    // record null: a new entry. typed refills the fields after a failed write, reference keeps its time.
    void openBiEditorForRecord(const Json& record, const std::string& presetHouse,
                               const std::optional<BVBiFields>& typed = std::nullopt,
                               std::optional<double> reference = std::nullopt);
    void biEditorFieldChanged(Presentation& editor);
    void saveBiEditor(const QStringList& fieldTexts, const Json& record, double reference);
    void confirmDeleteRecord(const Json& record);
    void showBiError(const QString& message);

    TableView* tableView() const { return table_; }

  protected:
    void viewDidLoad() override;

  private:
    void reload();
    int numberOfRows(int section) override;
    TableCell* cellForRow(const IndexPath& index) override;
    void didSelectRow(const IndexPath& index) override;
    std::vector<RowAction> trailingActions(const IndexPath& index) override;
    void showWriteFailure(std::function<void()> then = {});

    Json records_ = Json::array();
    TableView* table_ = nullptr;
};
