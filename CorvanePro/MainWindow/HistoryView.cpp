/*
 * Builds a page with a search bar, a filterable and sortable session table and a detail pane, and
 * keeps them in step with the model. Changes of filter, agent, sort order, search text, sessions
 * or pricing lead to reload(), which computes the rows afresh, hands them to the table model and
 * shows either the table or an empty state. The selection is kept as a session id in the shared
 * window state: a click writes it there, and the state's signal then updates the table and the
 * detail pane. While the code itself touches the table, `restoring_` stops selection changes from
 * being written back.
 */
#include "CorvanePro/MainWindow/HistoryView.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>
#include <array>
#include <exception>

#include "CorvaneKit/Format/Format.h"
#include "CorvanePro/Components/AgentGlyph.h"
#include "CorvanePro/Components/EmptyStateView.h"
#include "CorvanePro/MainWindow/MainWindowState.h"
#include "CorvanePro/MainWindow/PageParts.h"
#include "CorvanePro/MainWindow/SegmentedControl.h"
#include "CorvanePro/MainWindow/SessionDetailView.h"
#include "CorvanePro/MainWindow/TextLabels.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Services/Jump/DesktopLayer.h"
#include "CorvanePro/Services/Jump/FreedesktopFileManager.h"
#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {
namespace {

// Widths are in pixels: `ideal` is set once at construction, `minimum` is enforced whenever a
// section is resized.
struct Column {
    const char* title;
    HistoryKey key;
    int minimum;
    int ideal;
};

// The position in this array is the column index used by the header, the model and the delegate.
// If `columns` grows without a new entry here, the last entry has a null title.
constexpr std::array<Column, HistoryTableModel::columns> tableColumns{{
    {"Project", HistoryKey::project, 160, 220},
    {"Status", HistoryKey::status, 86, 96},
    {"Started", HistoryKey::started, 60, 72},
    {"Time", HistoryKey::duration, 52, 60},
    {"Cost", HistoryKey::cost, 54, 62},
}};

constexpr int rowHeight = 40;

// Used for both the painted cell and the model's text, so what is drawn and what assistive tools
// read agree.
QString statusWord(SessionStatus status) {
    switch (status) {
        case SessionStatus::working:
            return QStringLiteral("Working");
        case SessionStatus::waiting:
            return QStringLiteral("Waiting");
        case SessionStatus::done:
            return QStringLiteral("Done");
        case SessionStatus::errored:
            return QStringLiteral("Error");
    }
    return {};
}

// Paints the cells: glyph with project and title, status dot and word, and the figures.
class HistoryDelegate : public QStyledItemDelegate {
public:
    explicit HistoryDelegate(const HistoryTableModel& model, QObject* parent)
        : QStyledItemDelegate(parent), model_(model) {}

    // The style draws only the background with its selection and alternating colours; the contents
    // are then painted by hand from the row itself. The index must belong to the model's current
    // rows, as it is not checked here.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // initStyleOption() has just filled in the model's display text; left there, the style
        // would draw it underneath the custom contents.
        background.text.clear();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter,
                                            option.widget);
        const HistoryRow& row = model_.rows()[static_cast<std::size_t>(index.row())];
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        const QColor primary =
            selected ? pal.color(QPalette::HighlightedText) : Palette::primary(pal);
        const QColor secondary =
            selected ? Palette::withOpacity(primary, 0.8) : Palette::secondary(pal);
        const QRectF cell = QRectF(option.rect).adjusted(8, 0, -8, 0);
        // The view uses the same painter for other cells, so the pen, brush and render hint set
        // below must be undone by restore().
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        switch (HistoryTableModel::key(index.column())) {
            case HistoryKey::project: {
                const QRectF glyph(cell.left(), cell.center().y() - 10, 20, 20);
                AgentGlyph::paint(*painter, glyph, row.agent);
                // The text takes what the glyph and a gap of 8 leave: in a cell 200 wide it starts
                // 28 from the left and is 172 wide.
                const QRectF text(glyph.right() + 8, cell.top(), cell.right() - glyph.right() - 8,
                                  cell.height());
                const TextStyle name{13, QFont::Medium};
                const double nameHeight = name.lineHeight(),
                             titleHeight = TextStyle::caption().lineHeight();
                // Centres the two lines as one block. With line heights of 16 and 13 the block is
                // 30 high, so in a row of 40 it starts 5 below the top.
                const double top = text.center().y() - (nameHeight + 1 + titleHeight) / 2;
                name.draw(*painter, QRectF(text.left(), top, text.width(), nameHeight),
                          Qt::AlignLeft, row.project, primary);
                TextStyle::caption().draw(
                    *painter, QRectF(text.left(), top + nameHeight + 1, text.width(), titleHeight),
                    Qt::AlignLeft, row.title, secondary);
                break;
            }
            case HistoryKey::status: {
                const QRectF dot(cell.left(), cell.center().y() - 3.5, 7, 7);
                painter->setPen(Qt::NoPen);
                painter->setBrush(Palette::status(row.status));
                painter->drawEllipse(dot);
                const QString word = statusWord(row.status);
                const double width = TextStyle::callout().width(word) + 1;
                TextStyle::callout().draw(*painter,
                                          QRectF(dot.right() + 5, cell.top(), width, cell.height()),
                                          Qt::AlignLeft, word, primary);
                // The icon follows the measured word instead of a fixed position: the word's box
                // ends at dot.right() + 5 + width, and the icon starts 5 further on.
                if (row.hasSummary) {
                    Icons::paint(*painter,
                                 QRectF(dot.right() + 10 + width, cell.center().y() - 6, 12, 12),
                                 QStringLiteral("doc.text"), secondary);
                }
                break;
            }
            // Takes the moment stored with the rows, not the clock, so the painted text equals the
            // one from data() until the next setRows().
            case HistoryKey::started:
                TextStyle::callout().draw(*painter, cell, Qt::AlignLeft,
                                          startedText(row.started, model_.now()), secondary);
                break;
            case HistoryKey::duration:
                TextStyle::callout().withMonospacedDigits().draw(
                    *painter, cell, Qt::AlignLeft,
                    QString::fromStdString(Format::duration(row.duration)), primary);
                break;
            case HistoryKey::cost:
                TextStyle{12, QFont::Medium, false, true}.draw(
                    *painter, cell, Qt::AlignLeft, QString::fromStdString(Format::cost(row.cost)),
                    primary);
                break;
            // No column maps to this key; the case only completes the switch.
            case HistoryKey::lastActivity:
                break;
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(60, rowHeight);
    }

private:
    // A reference, so painting sees the rows of the latest reset; the model must outlive the
    // delegate.
    const HistoryTableModel& model_;
};

}  // namespace

// An out-of-range column is clamped, not rejected: -1 gives the project key and 9 the cost key.
HistoryKey HistoryTableModel::key(int column) {
    return tableColumns[static_cast<std::size_t>(std::clamp(column, 0, columns - 1))].key;
}

// Returns false and skips the reset when nothing changed, since a reset costs the view its
// selection and the caller has to restore it. `now` is compared as well because the Started text
// depends on it: past midnight an unchanged row turns from a time into a date.
bool HistoryTableModel::setRows(std::vector<HistoryRow> rows, Date now) {
    if (rows == rows_ && now == now_) return false;
    beginResetModel();
    rows_ = std::move(rows);
    now_ = now;
    endResetModel();
    return true;
}

// Gives no row when the session is filtered out, even if the model still knows it. The result
// holds only until the next setRows(), which may reorder the rows.
std::optional<int> HistoryTableModel::rowOf(const QString& id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) return static_cast<int>(i);
    }
    return std::nullopt;
}

// A valid parent is a cell, and cells of a flat table have no children.
int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns;
}

// The delegate paints the cells without these texts, but accessibility and the base style option
// read them here. A tooltip request for another cell, or for a session without a summary, falls
// through to the role test and gets nothing.
QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const HistoryRow& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::ToolTipRole && key(index.column()) == HistoryKey::status && row.hasSummary)
        return QStringLiteral("Summary written");
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    switch (key(index.column())) {
        case HistoryKey::project:
            return row.project;
        case HistoryKey::status:
            return statusWord(row.status);
        case HistoryKey::started:
            return startedText(row.started, now_);
        case HistoryKey::duration:
            return QString::fromStdString(Format::duration(row.duration));
        case HistoryKey::cost:
            return QString::fromStdString(Format::cost(row.cost));
        case HistoryKey::lastActivity:
            break;
    }
    return {};
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columns)
        return {};
    return QString::fromLatin1(tableColumns[static_cast<std::size_t>(section)].title);
}

HistoryView::HistoryView(AppModel& model, MainWindowState& state, std::optional<Date> fixedNow,
                         QWidget* parent)
    : QWidget(parent), model_(model), state_(state), fixedNow_(fixedNow) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // The window has no toolbar; the search field sits in a bar of its own.
    auto* searchBar = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(searchBar);
    searchLayout->setContentsMargins(12, 8, 12, 8);
    search_ = new QLineEdit(searchBar);
    search_->setPlaceholderText(QStringLiteral("Search projects and prompts"));
    search_->setClearButtonEnabled(true);
    search_->addAction(QIcon(Icons::pixmap(QStringLiteral("magnifyingglass"), QSize(14, 14),
                                           Palette::secondary(palette()), devicePixelRatioF())),
                       QLineEdit::LeadingPosition);
    // Set before the signal below is connected, so the page starts with the search already held by
    // the window state.
    search_->setText(state_.searchText());
    search_->setMinimumWidth(260);
    search_->setMaximumWidth(420);
    searchLayout->addStretch(1);
    searchLayout->addWidget(search_, 1);
    page->addWidget(searchBar);
    page->addWidget(PageParts::divider(this));
    // textEdited fires for the user's typing but not for setText(), so the update from the state
    // below does not echo back into it.
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString& text) { state_.setSearchText(text); });
    connect(&state_, &MainWindowState::searchTextChanged, this, [this] {
        // setText() moves the cursor to the end, which would disturb typing in the middle of the
        // text; the field is therefore left alone when it already agrees.
        if (search_->text() != state_.searchText()) search_->setText(state_.searchText());
        reload();
    });

    auto* panes = new QHBoxLayout;
    panes->setSpacing(0);
    page->addLayout(panes, 1);

    auto* list = new QWidget(this);
    list->setMinimumWidth(listMinimumWidth);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    filterBar_ = new QWidget(list);
    auto* filters = new QHBoxLayout(filterBar_);
    filters->setContentsMargins(12, 8, 12, 8);
    filters->setSpacing(10);
    QStringList labels;
    // The position in this list is used as the button id and cast to and from HistoryFilter, so it
    // must follow the order of the enum.
    for (const HistoryFilter filter : {HistoryFilter::all, HistoryFilter::active,
                                       HistoryFilter::finished, HistoryFilter::errored})
        labels.push_back(label(filter));
    status_ = new SegmentedControl(labels, filterBar_);
    status_->setAccessibleName(QStringLiteral("Status"));
    status_->group()->button(0)->setChecked(true);
    // idClicked answers clicks only, so the setChecked() in setFilter() does not call back into
    // it.
    connect(status_->group(), &QButtonGroup::idClicked, this,
            [this](int id) { setFilter(static_cast<HistoryFilter>(id)); });
    filters->addWidget(status_);
    agent_ = new QComboBox(filterBar_);
    agent_->setAccessibleName(QStringLiteral("Agent"));
    agent_->addItem(QStringLiteral("All agents"));
    // Entry 0 stands for no agent filter, which shifts the agents by one: index 2 means the second
    // of allCases. setAgent() goes the other way with the enum value plus 1, so allCases must list
    // the values in order from 0.
    for (const AgentKind agent : allCases<AgentKind>()) {
        const std::string_view name = displayName(agent);
        agent_->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    agent_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(agent_, &QComboBox::activated, this, [this](int index) {
        setAgent(index == 0
                     ? std::nullopt
                     : std::optional(allCases<AgentKind>()[static_cast<std::size_t>(index - 1)]));
    });
    filters->addWidget(agent_);
    filters->addStretch(1);
    count_ = TextLabels::plain({}, TextStyle::callout(), filterBar_);
    TextLabels::setColor(count_, Palette::secondary(palette()));
    filters->addWidget(count_);
    listLayout->addWidget(filterBar_);
    // The bar is a child with its own resize events, which this widget sees only through an event
    // filter.
    filterBar_->installEventFilter(this);
    listLayout->addWidget(PageParts::divider(list));

    listStack_ = new QStackedWidget(list);
    tableModel_ = new HistoryTableModel(this);
    table_ = new QTableView(listStack_);
    table_->setModel(tableModel_);
    // The table does not take ownership of a delegate; the parent passed here is what deletes it.
    table_->setItemDelegate(new HistoryDelegate(*tableModel_, table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setWordWrap(false);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(rowHeight);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionsClickable(true);
    // The initial order is by last activity, which has no column to carry an arrow; sortBy() shows
    // it from the first header click on.
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(40);
    for (int c = 0; c < HistoryTableModel::columns; ++c)
        header->resizeSection(c, tableColumns[static_cast<std::size_t>(c)].ideal);
    header->setStretchLastSection(true);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Resizing inside the handler emits the signal again, but then with the minimum itself, so it
    // stops there. Status dragged to 70 springs back to 86.
    connect(header, &QHeaderView::sectionResized, this, [header](int column, int, int size) {
        const int minimum = tableColumns[static_cast<std::size_t>(column)].minimum;
        if (size < minimum) header->resizeSection(column, minimum);
    });
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { sortBy(HistoryTableModel::key(column)); });
    // setModel() creates the selection model, so this connection has to come after it; a later
    // setModel() would need it made again.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryView::userSelected);
    connect(table_, &QTableView::activated, this, &HistoryView::jumpTo);
    connect(table_, &QWidget::customContextMenuRequested, this, [this](QPoint position) {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QList<QAction*> actions = contextActions(position, menu);
        if (actions.isEmpty()) {
            // A menu that was never shown is never closed, so WA_DeleteOnClose would not free it.
            delete menu;
            return;
        }
        // The actions have the menu as their parent and go away with it, so nothing may keep them
        // after it closes.
        menu->addActions(actions);
        menu->popup(table_->viewport()->mapToGlobal(position));
    });
    listStack_->addWidget(table_);
    listLayout->addWidget(listStack_, 1);
    panes->addWidget(list, 1);
    panes->addWidget(PageParts::verticalDivider(this));

    detailPane_ = new QWidget(this);
    detailPane_->setFixedWidth(detailWidth);
    auto* detailLayout = new QVBoxLayout(detailPane_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    panes->addWidget(detailPane_);

    connect(&model_, &AppModel::sessionsChanged, this, &HistoryView::reload);
    connect(&model_, &AppModel::pricingChanged, this, &HistoryView::reload);
    // The state is the one source of the selection, whether a click here or other code changed it;
    // the table and the pane both follow from this signal.
    connect(&state_, &MainWindowState::selectedSessionIDChanged, this, [this] {
        restoreSelection();
        showDetail();
    });
    // Needs every widget above to exist. reload() refreshes a detail view only if there is one, so
    // showDetail() has to create the first view or the placeholder.
    reload();
    showDetail();
}

HistoryView::~HistoryView() = default;

// Reaches context-menu actions triggered from now on, as they read `files_` when they run, and
// detail views created from now on. A detail view that already exists keeps what it was given.
void HistoryView::setFileManager(std::shared_ptr<const FileManager> files) {
    files_ = std::move(files);
}

Date HistoryView::now() const { return fixedNow_.value_or(model_.clock().now()); }

std::vector<HistoryRow> HistoryView::rows(Date now) const {
    return query_.rows(model_.sessions(), state_.searchText(), now);
}

bool HistoryView::matches(const SessionSnapshot& session, const QString& query) const {
    return query_.matches(session, query);
}

void HistoryView::setFilter(HistoryFilter filter) {
    // The button is set before the early return, so it agrees with the filter however this method
    // was called; choosing the current filter again costs no reload.
    if (QAbstractButton* button = status_->group()->button(static_cast<int>(filter)))
        button->setChecked(true);
    if (filter == query_.filter) return;
    query_.filter = filter;
    reload();
}

void HistoryView::setAgent(std::optional<AgentKind> agent) {
    agent_->setCurrentIndex(agent ? static_cast<int>(*agent) + 1 : 0);
    if (agent == query_.agent) return;
    query_.agent = agent;
    reload();
}

// The query moves the key to the front first, so the arrow can take its direction from there. The
// table's own sorting is not enabled, so the indicator is only a picture and the new order comes
// from reload().
void HistoryView::sortBy(HistoryKey key) {
    query_.sortBy(key);
    QHeaderView* header = table_->horizontalHeader();
    for (int c = 0; c < HistoryTableModel::columns; ++c) {
        if (HistoryTableModel::key(c) != key) continue;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(
            c, query_.sortOrder.front().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    reload();
}

QWidget* HistoryView::listContent() const { return listStack_->currentWidget(); }

void HistoryView::reload() {
    // One moment for the rows, their Started texts and the detail pane, so a running clock cannot
    // make them disagree within one pass.
    const Date at = now();
    std::vector<HistoryRow> rows = this->rows(at);
    // Read before the rows are swapped, because the reset and the scrolling in restoreSelection()
    // may both move the list.
    const int scrolled = table_->verticalScrollBar()->value();
    // A selection change caused by the swap must not pass for the user's, or it would overwrite
    // the stored session id.
    restoring_ = true;
    const bool changed = tableModel_->setRows(std::move(rows), at);
    restoring_ = false;
    if (changed) {
        // The order matters: restoreSelection() scrolls to the selected row, and setting the old
        // position afterwards keeps a background update from moving the list under the reader.
        restoreSelection();
        table_->verticalScrollBar()->setValue(scrolled);
    }
    count_->setText(sessionCountText(static_cast<std::int64_t>(tableModel_->rows().size())));
    updateCountVisibility();

    const bool empty = tableModel_->rows().empty();
    if (empty) {
        const QString text = state_.searchText();
        const QString title =
            text.isEmpty() ? QStringLiteral("No sessions yet") : QStringLiteral("No matches");
        const QString message =
            text.isEmpty()
                ? QStringLiteral(
                      "Sessions from Claude Code, Codex and Gemini appear here as soon as they "
                      "run.")
                : QStringLiteral(
                      "Nothing matches “%1”. Try a project name or words from the first prompt.")
                      .arg(text);
        // The empty state is kept while its texts still fit. Searching on from "ab" to "abc"
        // replaces it, because the message quotes the text.
        if (!empty_ || empty_->title() != title || empty_->message() != message) {
            if (empty_) {
                listStack_->removeWidget(empty_);
                empty_->deleteLater();
            }
            empty_ = new EmptyStateView(QStringLiteral("clock.arrow.circlepath"), title, message,
                                        listStack_);
            listStack_->addWidget(empty_);
        }
        listStack_->setCurrentWidget(empty_);
    } else {
        listStack_->setCurrentWidget(table_);
    }
    // The session is looked up in the model, not in the rows, so one that the filter hides stays
    // in the detail pane with fresh figures. Only when the model no longer has it does
    // showDetail() decide what comes instead.
    if (detail_) {
        if (const auto session = model_.session(detail_->session().id))
            detail_->setSession(*session, at);
        else
            showDetail();
    }
}

// Brings the table in line with the stored id without writing to it. When the selected session is
// filtered out, the table shows no selection but the id stays, so the row is selected again once
// the filter lets it back in.
void HistoryView::restoreSelection() {
    restoring_ = true;
    const auto& id = state_.selectedSessionID();
    const auto row = id ? tableModel_->rowOf(*id) : std::nullopt;
    if (row) {
        table_->selectRow(*row);
        table_->scrollTo(tableModel_->index(*row, 0));
    } else {
        table_->clearSelection();
    }
    restoring_ = false;
}

// Writes the user's choice to the state, whose signal leads to restoreSelection(); the selection
// change made there returns at the guard, which ends the circle. An empty selection clears the
// stored id.
void HistoryView::userSelected() {
    if (restoring_) return;
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        state_.setSelectedSessionID(std::nullopt);
        return;
    }
    state_.setSelectedSessionID(
        tableModel_->rows()[static_cast<std::size_t>(selected.front().row())].id);
}

// Ends in one of three ways: the existing detail view gets the new session, a view is created, or
// the placeholder appears. An id whose session has left the model counts as no selection.
void HistoryView::showDetail() {
    const auto& id = state_.selectedSessionID();
    const auto session = id ? model_.session(id->toStdString()) : std::nullopt;
    if (session && detail_) {
        detail_->setSession(*session, now());
        return;
    }
    QLayout* layout = detailPane_->layout();
    if (detail_) {
        // deleteLater() waits for the event loop, so without hide() the old view would share the
        // pane with the placeholder until then.
        detail_->hide();
        detail_->deleteLater();
        detail_ = nullptr;
    }
    if (session) {
        if (detailEmpty_) detailEmpty_->hide();
        detail_ = new SessionDetailView(model_, *session, now(), files_, detailPane_);
        layout->addWidget(detail_);
        return;
    }
    // Created on first need, then only hidden and shown again.
    if (!detailEmpty_) {
        detailEmpty_ = new EmptyStateView(
            QStringLiteral("sidebar.right"), QStringLiteral("Select a session"),
            QStringLiteral("Pick a session to see its tokens, cost, files changed and summary."),
            detailPane_);
        layout->addWidget(detailEmpty_);
    }
    detailEmpty_->show();
}

void HistoryView::jumpTo(const QModelIndex& index) {
    if (!index.isValid()) return;
    const auto& row = tableModel_->rows()[static_cast<std::size_t>(index.row())];
    // The row is a copy made for display; the jump needs the current snapshot and does nothing if
    // the session has gone.
    if (const auto session = model_.session(row.id.toStdString())) model_.jump(*session);
}

// Returns an empty list off the rows or when the session has gone. The first two actions keep the
// id and look the session up when triggered, so a menu left open acts on its latest state; the log
// path is the one known when the menu was built.
QList<QAction*> HistoryView::contextActions(QPoint position, QObject* owner) {
    const QModelIndex index = table_->indexAt(position);
    if (!index.isValid()) return {};
    const std::string id =
        tableModel_->rows()[static_cast<std::size_t>(index.row())].id.toStdString();
    const auto session = model_.session(id);
    if (!session) return {};
    auto* jump = new QAction(QStringLiteral("Jump to Session"), owner);
    connect(jump, &QAction::triggered, this, [this, id] {
        if (const auto s = model_.session(id)) model_.jump(*s);
    });
    auto* write = new QAction(QStringLiteral("Write Summary"), owner);
    connect(write, &QAction::triggered, this, [this, id] {
        const auto s = model_.session(id);
        if (!s) return;
        // The page reports nothing; the failure must not leave the slot.
        try {
            model_.writeSummary(*s);
        } catch (const std::exception&) {
        }
    });
    auto* reveal = new QAction(QStringLiteral("Show Log in the File Manager"), owner);
    connect(reveal, &QAction::triggered, this, [this, log = session->sourcePath] {
        std::shared_ptr<const FileManager> files = files_;
        if (!files) files = FreedesktopFileManager::forThisDesktop();
        const QString path = QString::fromStdString(log);
        // Runs on a pool thread, so a slow file manager does not block the window. The task holds
        // its own share of `files` and a copy of the path but not `this`, so it can finish after
        // the page is gone.
        QThreadPool::globalInstance()->start([files, path] { files->reveal(path); });
    });
    return {jump, write, reveal};
}

// Watches without consuming: the event goes on to the base class, so the bar still handles its own
// resize.
bool HistoryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == filterBar_ && event->type() == QEvent::Resize) updateCountVisibility();
    return QWidget::eventFilter(watched, event);
}

void HistoryView::updateCountVisibility() {
    // The count goes first when the bar is too narrow for everything.
    const int needed = 24 + status_->sizeHint().width() + 10 + agent_->sizeHint().width() + 18 +
                       count_->sizeHint().width();
    // 24 is the bar's two side margins and 10 its spacing. With 240 for the buttons, 120 for the
    // agent box and 80 for the count, 492 are needed, and a bar of 491 hides the count. The size
    // hint does not depend on visibility, so the count returns when there is room.
    count_->setVisible(filterBar_->width() >= needed);
}

}  // namespace corvane
