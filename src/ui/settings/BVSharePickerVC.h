#pragma once
// "Chọn file được chia sẻ": the shared data files the Google account can see, newest first. A tap,
// once confirmed, connects the device to that file (the local document is replaced by its content)
// and returns to the settings; a failure is shown and the list stays.

#include "BVDriveTypes.h"
#include "TableView.h"
#include "ViewController.h"

#include <vector>

class BVSharePickerVC : public ViewController, private TableViewSource {
    Q_OBJECT
  public:
    explicit BVSharePickerVC(QWidget* parent = nullptr);

    // Set once, before the picker is shown.
    void setCandidates(std::vector<SharedFileCandidate> candidates) { candidates_ = std::move(candidates); }
    const std::vector<SharedFileCandidate>& candidates() const { return candidates_; }
    TableView* tableView() const { return table_; }

    // The row's two lines.
    static QString titleFor(const SharedFileCandidate& candidate);
    static QString detailFor(const SharedFileCandidate& candidate);

  protected:
    void viewDidLoad() override;

  private:
    int numberOfRows(int section) override;
    TableCell* cellForRow(const IndexPath& index) override;
    void didSelectRow(const IndexPath& index) override;
    void connectTo(const std::string& fileId);

    std::vector<SharedFileCandidate> candidates_;
    TableView* table_ = nullptr;
};
