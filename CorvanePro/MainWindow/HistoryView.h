#pragma once
// The History page: a search bar, the status and agent filters with the session count, the
// sortable table of every matching session and the detail pane of the selected one. Only a
// change made by the user writes the selection into the window state; the selection is restored
// after each rebuild of the rows, which happens only when they changed.

#include <QAbstractTableModel>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "CorvaneKit/Support/Date.h"
#include "CorvanePro/MainWindow/HistoryRows.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;

namespace corvane {

class AppModel;
class EmptyStateView;
class FileManager;
class MainWindowState;
class SegmentedControl;
class SessionDetailView;

class HistoryTableModel : public QAbstractTableModel {
public:
    static constexpr int columns = 5;
    // The sort key of each column, in column order.
    static HistoryKey key(int column);

    using QAbstractTableModel::QAbstractTableModel;
    // Resets only when the rows differ.
    bool setRows(std::vector<HistoryRow> rows, Date now);
    const std::vector<HistoryRow>& rows() const { return rows_; }
    Date now() const { return now_; }
    std::optional<int> rowOf(const QString& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<HistoryRow> rows_;
    Date now_;
};

class HistoryView : public QWidget {
    Q_OBJECT

public:
    static constexpr int detailWidth = 410;
    static constexpr int listMinimumWidth = 420;

    HistoryView(AppModel& model, MainWindowState& state, std::optional<Date> fixedNow,
                QWidget* parent = nullptr);
    ~HistoryView() override;

    void setFileManager(std::shared_ptr<const FileManager> files);

    std::vector<HistoryRow> rows(Date now) const;
    bool matches(const SessionSnapshot& session, const QString& query) const;

    const HistoryQuery& query() const { return query_; }
    void setFilter(HistoryFilter filter);
    void setAgent(std::optional<AgentKind> agent);
    void sortBy(HistoryKey key);

    QTableView* table() const { return table_; }
    HistoryTableModel* tableModel() const { return tableModel_; }
    QLineEdit* searchField() const { return search_; }
    QLabel* countLabel() const { return count_; }
    EmptyStateView* emptyState() const { return empty_; }
    QWidget* listContent() const;
    // The detail page, or null while "Select a session" shows.
    SessionDetailView* detail() const { return detail_; }
    QWidget* detailPane() const { return detailPane_; }
    // The context menu's actions for a point in the table's viewport; empty outside the rows.
    QList<QAction*> contextActions(QPoint position, QObject* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Date now() const;
    void reload();
    void restoreSelection();
    void userSelected();
    void showDetail();
    void jumpTo(const QModelIndex& index);
    void updateCountVisibility();

    AppModel& model_;
    MainWindowState& state_;
    std::optional<Date> fixedNow_;
    std::shared_ptr<const FileManager> files_;
    HistoryQuery query_;
    bool restoring_ = false;
    QLineEdit* search_;
    SegmentedControl* status_;
    QComboBox* agent_;
    QLabel* count_;
    QWidget* filterBar_;
    QStackedWidget* listStack_;
    QTableView* table_;
    HistoryTableModel* tableModel_;
    EmptyStateView* empty_ = nullptr;
    QWidget* detailPane_;
    SessionDetailView* detail_ = nullptr;
    QWidget* detailEmpty_ = nullptr;
};

}  // namespace corvane
