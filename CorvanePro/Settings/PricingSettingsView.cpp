/*
 * Edits a draft copy of the price table and hands it to the model on saving. Fields write each
 * accepted edit into draft_ and then call refreshState(), which compares the draft with the
 * model's table to enable the buttons and show warnings. Operations that replace the whole draft
 * go through rebuildRows(), which makes new row widgets from it. Changes from outside arrive
 * through pricingChanged(), where the draft decides whether to take them over. rowWidgets_ maps
 * the draft's row ids to their widgets and has to follow additions and removals.
 */
#include "CorvanePro/Settings/PricingSettingsView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QShortcut>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include "CorvaneKit/Logs/LogTime.h"
#include "CorvaneKit/Pricing/PricingStore.h"
#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {
namespace {

// The headings and the rows are separate layouts that share these widths and this spacing; a value
// changed in just one of them would put the columns out of line.
constexpr int columnSpacing = 6;
constexpr int switchWidth = 44;
constexpr int deleteWidth = 24;

QString priceText(double price) { return QString::fromStdString(PricingDraft::priceText(price)); }

QFont sizedFont(double size, QFont::Weight weight = QFont::Normal) {
    return TextStyle{size, weight}.font();
}

QLineEdit* plainField(const QString& text, const QString& placeholder, const QFont& font) {
    auto* field = new QLineEdit(text);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setFont(font);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    return field;
}

// Installs the line on the given widget. Headings and rows both use it, so their margins match.
QHBoxLayout* gridLine(QWidget* row) {
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 0, 4, 0);
    line->setSpacing(columnSpacing);
    return line;
}

}  // namespace

// Keeps the typed text apart from price_, the last value that could be parsed. Text that
// parsePrice() rejects leaves price_ and the draft as they were, and leaving the field puts the
// last good price back.
PriceField::PriceField(double price, int width, std::function<void(double)> changed,
                       QWidget* parent)
    : QLineEdit(parent), price_(price) {
    setFixedWidth(width);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFont(sizedFont(11));
    // Allows at most four decimals: "2.5" and ".25" can be typed, "1.23456" cannot. An empty field
    // and a lone "-" match as well, so editingFinished is still sent for them and the text can be
    // restored; whether a text is a price is left to parsePrice().
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"(\s*-?\d*(\.\d{0,4})?\s*)")), this));
    setText(priceText(price));
    // textEdited is sent for the user's typing and not for setText(), so writing a price from code
    // does not come back as an edit.
    connect(this, &QLineEdit::textEdited, this, [this, changed](const QString& text) {
        if (const std::optional<double> value = PricingDraft::parsePrice(text.toStdString())) {
            price_ = *value;
            changed(*value);
        }
    });
    // Also brings the text into the standard form of priceText() after a valid entry.
    connect(this, &QLineEdit::editingFinished, this, [this] { setText(priceText(price_)); });
}

// Does not call the changed callback, so the caller must already have the value in the draft.
void PriceField::setPrice(double price) {
    price_ = price;
    setText(priceText(price));
}

// The row id must exist in the draft, since the price is dereferenced without a check. The draft
// is held by reference and must outlive the row. The fields are filled once, here; a draft changed
// from elsewhere needs a new row widget.
PricingRow::PricingRow(PricingDraft& draft, std::uint64_t rowId, std::function<void()> changed,
                       std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), draft_(draft), rowId_(rowId) {
    const ModelPrice& price = *draft_.price(rowId_);
    QHBoxLayout* line = gridLine(this);

    auto* model = new QWidget;
    model->setFixedWidth(modelWidth);
    auto* texts = new QVBoxLayout(model);
    texts->setContentsMargins(0, 2, 0, 2);
    texts->setSpacing(1);
    name_ = plainField(QString::fromStdString(price.displayName), QStringLiteral("Name"),
                       sizedFont(12, QFont::Medium));
    id_ = plainField(QString::fromStdString(price.id), QStringLiteral("model id"),
                     monospacedFont(10));
    QPalette idColors = id_->palette();
    idColors.setColor(QPalette::Text, Palette::secondary(idColors));
    id_->setPalette(idColors);
    longContext_ = plainLabel(longContextText(), TextStyle{9}, Palette::tertiary(palette()));
    longContext_->setVisible(price.longContext.has_value());
    texts->addWidget(name_);
    texts->addWidget(id_);
    texts->addWidget(longContext_);
    line->addWidget(model);

    // Turns a setter into a slot that finds the row, applies the value and reports the change. The
    // row is looked up by id at each edit, because a pointer kept from construction could dangle
    // once the draft's rows change. The generic value parameter lets one wrapper serve text,
    // prices and the switch.
    const auto edit = [this, changed](auto apply) {
        return [this, changed, apply](auto value) {
            if (ModelPrice* row = draft_.price(rowId_)) apply(*row, value);
            changed();
        };
    };
    connect(name_, &QLineEdit::textEdited, this, edit([](ModelPrice& row, const QString& text) {
                row.displayName = text.toStdString();
            }));
    connect(id_, &QLineEdit::textEdited, this,
            edit([](ModelPrice& row, const QString& text) { row.id = text.toStdString(); }));

    // The order must match the price headings in PricingSettingsView: input, output, cache write,
    // cache 1h, cache read. Swapping two entries here would put prices under the wrong heading
    // without any error.
    for (double ModelPrice::*field :
         {&ModelPrice::input, &ModelPrice::output, &ModelPrice::cacheWrite5m,
          &ModelPrice::cacheWrite1h, &ModelPrice::cacheRead}) {
        auto* priceField =
            new PriceField(price.*field, priceWidth,
                           edit([field](ModelPrice& row, double value) { row.*field = value; }));
        prices_.push_back(priceField);
        line->addWidget(priceField, 0, Qt::AlignVCenter);
    }

    estimate_ = new ToggleSwitch(true);
    estimate_->setChecked(price.estimate);
    estimate_->setFixedWidth(switchWidth);
    // clicked is sent for the user's action, while setChecked() from code does not send it.
    connect(estimate_, &QAbstractButton::clicked, this,
            edit([](ModelPrice& row, bool checked) { row.estimate = checked; }));
    line->addWidget(estimate_, 0, Qt::AlignVCenter);

    auto* remove = new QToolButton;
    remove->setAutoRaise(true);
    remove->setFixedWidth(deleteWidth);
    remove->setIcon(QIcon(Icons::pixmap(QStringLiteral("trash"), QSize(14, 14),
                                        Palette::secondary(palette()), devicePixelRatioF())));
    remove->setToolTip(QStringLiteral("Remove this row"));
    remove->setAccessibleName(QStringLiteral("Remove this row"));
    connect(remove, &QToolButton::clicked, this, [onDelete] { onDelete(); });
    delete_ = remove;
    line->addWidget(remove, 0, Qt::AlignVCenter);
    line->addStretch(1);
}

// Gives an empty text when the row is gone or has no long-context price; the label is hidden in
// the second case.
QString PricingRow::longContextText() const {
    const ModelPrice* price = draft_.price(rowId_);
    if (!price || !price->longContext) return {};
    return QString::fromStdString(PricingDraft::longContextLine(*price->longContext));
}

// draft_ and lastSeen_ start from the same table. lastSeen_ then keeps the model's table as of the
// last change signal, so that pricingChanged() can give the draft both the old and the new one.
PricingSettingsView::PricingSettingsView(AppModel& model, SettingsEnvironment environment,
                                         QWidget* parent)
    : QWidget(parent),
      model_(model),
      environment_(std::move(environment)),
      draft_(model.pricing()),
      lastSeen_(model.pricing()),
      filter_(new QLineEdit),
      webSearch_(new PriceField(model.pricing().webSearchPerRequest, 70,
                                [this](double price) {
                                    // Goes into the draft like the row prices; the model learns of
                                    // it in save().
                                    draft_.setWebSearchPerRequest(price);
                                    refreshState();
                                })),
      problem_(new SymbolLabel(QStringLiteral("exclamationmark.triangle"), {},
                               Palette::named(u"ErroredColor"), TextStyle::caption())),
      rowsLayout_(nullptr),
      duplicates_(new SymbolLabel(QStringLiteral("exclamationmark.triangle"), {},
                                  Palette::named(u"ErroredColor"), TextStyle::caption())),
      message_(secondaryText({}, TextStyle::caption())),
      revert_(new QPushButton(QStringLiteral("Revert"))),
      save_(new QPushButton(QStringLiteral("Save Changes"))) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        plainLabel(QStringLiteral("US dollars per million tokens"), TextStyle::headline()));
    titles->addWidget(secondaryText(
        QStringLiteral("Costs everywhere in the app update as soon as you save. Rows marked "
                       "Estimate were not published when this table was made."),
        TextStyle::caption()));
    header->addLayout(titles, 1);
    filter_->setPlaceholderText(QStringLiteral("Filter"));
    filter_->setFixedWidth(150);
    filter_->setClearButtonEnabled(true);
    filter_->setObjectName(QStringLiteral("pricing-filter"));
    header->addWidget(filter_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* web = new QHBoxLayout;
    web->setSpacing(6);
    web->addWidget(plainLabel(QStringLiteral("Web search"), TextStyle::callout()));
    web->addWidget(webSearch_);
    web->addWidget(secondaryText(QStringLiteral("dollars per search"), TextStyle::caption()));
    web->addStretch(1);
    problem_->setMaximumWidth(360);
    web->addWidget(problem_);
    column->addLayout(web);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QWidget;
    grid->setBackgroundRole(QPalette::Base);
    grid->setAutoFillBackground(true);
    auto* gridColumn = new QVBoxLayout(grid);
    gridColumn->setContentsMargins(0, 4, 0, 4);
    gridColumn->setSpacing(4);
    // The headings sit inside the scrolled widget with the rows, so a scroll bar narrows both
    // alike.
    auto* headings = new QWidget;
    QHBoxLayout* headingLine = gridLine(headings);
    const auto heading = [&](const QString& text, int width, Qt::Alignment alignment) {
        QLabel* label = plainLabel(text, {10, QFont::DemiBold}, Palette::secondary(palette()));
        label->setFixedWidth(width);
        label->setAlignment(alignment | Qt::AlignVCenter);
        headingLine->addWidget(label);
    };
    heading(QStringLiteral("Model"), PricingRow::modelWidth, Qt::AlignLeft);
    for (const char* name : {"Input", "Output", "Cache write", "Cache 1h", "Cache read"})
        heading(QString::fromLatin1(name), PricingRow::priceWidth, Qt::AlignRight);
    heading(QStringLiteral("Estimate"), switchWidth, Qt::AlignHCenter);
    // An empty heading keeps the place above the delete buttons.
    heading({}, deleteWidth, Qt::AlignLeft);
    headingLine->addStretch(1);
    gridColumn->addWidget(headings);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette dividerColors = divider->palette();
    dividerColors.setColor(QPalette::WindowText, Palette::separator(dividerColors));
    divider->setPalette(dividerColors);
    gridColumn->addWidget(divider);
    // Rows have a layout of their own, so one appended later still lands between the divider and
    // the stretch that keeps the rows at the top.
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(4);
    gridColumn->addLayout(rowsLayout_);
    gridColumn->addStretch(1);
    scroll->setWidget(grid);
    column->addWidget(scroll, 1);

    duplicates_->setObjectName(QStringLiteral("pricing-duplicates"));
    column->addWidget(duplicates_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* add = new QPushButton(QStringLiteral("Add Model"));
    add->setIcon(QIcon(Icons::pixmap(QStringLiteral("plus"), QSize(12, 12),
                                     Palette::primary(palette()), devicePixelRatioF())));
    auto* reset = new QPushButton(QStringLiteral("Reset to Defaults"));
    auto* open = new QPushButton(QStringLiteral("Open pricing.json"));
    open->setToolTip(
        QStringLiteral("For advanced edits such as long-context prices and name matching"));
    auto* reload = new QPushButton(QStringLiteral("Reload File"));
    for (QPushButton* button : {add, reset, open, reload}) buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(message_);
    buttons->addWidget(revert_);
    buttons->addWidget(save_);
    save_->setDefault(true);
    column->addLayout(buttons);
    add->setObjectName(QStringLiteral("pricing-add"));
    reset->setObjectName(QStringLiteral("pricing-reset"));
    reload->setObjectName(QStringLiteral("pricing-reload"));
    message_->setWordWrap(false);

    connect(filter_, &QLineEdit::textChanged, this,
            [this](const QString& text) { setSearch(text); });
    connect(add, &QPushButton::clicked, this, [this] { addModel(); });
    connect(reset, &QPushButton::clicked, this, [this] { resetToDefaults(); });
    connect(open, &QPushButton::clicked, this, [this] { openPricingFile(); });
    connect(reload, &QPushButton::clicked, this, [this] { reloadFile(); });
    connect(revert_, &QPushButton::clicked, this, [this] { revert(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    // Not a dialog: Return reaches Save Changes through a shortcut of the shown tab.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // Disabling the button does not disable the shortcut, so the state set by
            // refreshState() is checked here. Otherwise Return would save a draft that canSave()
            // refuses.
            if (save_->isEnabled()) save();
        });
    }
    connect(&model_, &AppModel::pricingChanged, this, [this] { pricingChanged(); });
    connect(&model_, &AppModel::pricingProblemChanged, this, [this] { refreshState(); });
    // Comes last because it needs rowsLayout_ and the labels and buttons that refreshState() sets.
    rebuildRows();
}

// Follows the draft's order rather than the map's, and skips draft rows that have no widget.
std::vector<PricingRow*> PricingSettingsView::rows() const {
    std::vector<PricingRow*> result;
    for (const EditableRow& row : draft_.rows()) {
        const auto found = rowWidgets_.find(row.id);
        if (found != rowWidgets_.end()) result.push_back(found->second);
    }
    return result;
}

// Registers the widget under its id and appends it at the bottom, so callers making several rows
// must go in the draft's order. The row must already be in the draft.
PricingRow* PricingSettingsView::makeRow(std::uint64_t rowId) {
    auto* row = new PricingRow(
        draft_, rowId, [this] { refreshState(); },
        [this, rowId] {
            draft_.remove(rowId);
            // This runs inside the click signal of the row's own button, so the widget is hidden
            // now and deleted later; deleting it at once would destroy the sender during its
            // signal. The lookup would add a null entry for an unknown id, which the erase below
            // removes again.
            if (PricingRow* widget = rowWidgets_[rowId]) {
                widget->hide();
                widget->deleteLater();
            }
            rowWidgets_.erase(rowId);
            refreshState();
        });
    rowWidgets_[rowId] = row;
    rowsLayout_->addWidget(row);
    return row;
}

// Call it after the draft has been changed, as it reads everything from there. It replaces the
// fields, and with them the focus and cursor, so ordinary typing calls refreshState() instead.
void PricingSettingsView::rebuildRows() {
    for (auto& [id, widget] : rowWidgets_) {
        // Deletion waits for the event loop, and without hiding, old and new rows would be visible
        // together until then.
        widget->hide();
        widget->deleteLater();
    }
    rowWidgets_.clear();
    for (const EditableRow& row : draft_.rows()) makeRow(row.id);
    webSearch_->setPrice(draft_.table().webSearchPerRequest);
    // New rows know nothing of the search, so the filter has to be applied again.
    applyFilter();
    refreshState();
}

// Changes visibility and leaves the draft's rows alone. It is not run after an edit in a row, so a
// row does not vanish while its name is being typed out of the filter.
void PricingSettingsView::applyFilter() {
    for (const EditableRow& row : draft_.rows()) {
        const auto found = rowWidgets_.find(row.id);
        if (found != rowWidgets_.end()) found->second->setVisible(draft_.isShown(row));
    }
}

// Has to follow each change of the draft, the model's prices or its problem text, since nothing
// here is bound to them. Revert and Save are decided by separate questions to the draft.
void PricingSettingsView::refreshState() {
    const bool edited = draft_.hasUnsavedEdits(model_.pricing());
    revert_->setEnabled(edited);
    save_->setEnabled(draft_.canSave(model_.pricing()));
    const std::vector<std::string> duplicates = draft_.duplicateIDs();
    QStringList ids;
    for (const std::string& id : duplicates) ids << QString::fromStdString(id);
    // With the ids "a" and "b" each used twice the text ends in "a, b". It is set for an empty
    // list too, but the label is then hidden.
    duplicates_->set(duplicates_->symbol(),
                     QStringLiteral("Two rows use the same model id: ") + ids.join(u", "),
                     Palette::named(u"ErroredColor"));
    duplicates_->setVisible(!duplicates.empty());
    const std::optional<QString>& problem = model_.pricingProblem();
    problem_->set(problem_->symbol(), problem.value_or(QString()), Palette::named(u"ErroredColor"));
    // The label's width is limited, so the tooltip repeats the text.
    problem_->setToolTip(plainToolTip(problem.value_or(QString())));
    problem_->setVisible(problem.has_value());
    const std::optional<std::string>& message = draft_.message();
    message_->setText(message ? QString::fromStdString(*message) : QString());
    message_->setVisible(message.has_value());
}

void PricingSettingsView::pricingChanged() {
    // adopt() needs the table from before this change, so lastSeen_ may be updated only
    // afterwards. If the draft takes the new table, the rows are made again; if not, the fields
    // stay as typed and just the buttons and warnings are updated.
    const bool adopted = draft_.adopt(lastSeen_, model_.pricing());
    lastSeen_ = model_.pricing();
    if (adopted) {
        rebuildRows();
    } else {
        refreshState();
    }
}

// Serves both typing in the filter and calls from code. Setting the filter's text sends
// textChanged, which enters this method once more; the comparison then finds equal texts and ends
// the loop.
void PricingSettingsView::setSearch(const QString& search) {
    draft_.setSearch(search.toStdString());
    if (filter_->text() != search) filter_->setText(search);
    applyFilter();
}

void PricingSettingsView::addModel() {
    const std::uint64_t id = draft_.addModel();
    makeRow(id);
    // Clears the search after the widget is made, so that an active filter cannot hide the new
    // row.
    setSearch({});
    refreshState();
}

// Changes the draft alone; the model keeps its prices until save().
void PricingSettingsView::resetToDefaults() {
    draft_.resetToDefaults([] { return PricingStore::bundledDefaults(); });
    rebuildRows();
}

void PricingSettingsView::openPricingFile() {
    if (!environment_.reveal) return;
    const QString path =
        QString::fromStdString(model_.configuration().paths.pricingFile().string());
    // Runs on a pool thread so that a slow desktop call does not freeze the window. The function
    // and path are copied into the task, which therefore does not depend on this view still
    // existing; reveal must be callable outside the main thread.
    QThreadPool::globalInstance()->start([reveal = environment_.reveal, path] { reveal(path); });
}

// The model reads first, because the draft is then given its table and whether the reading left no
// problem.
void PricingSettingsView::reloadFile() {
    model_.reloadPricing();
    draft_.reloaded(model_.pricing(), !model_.pricingProblem().has_value());
    rebuildRows();
}

// Loads the model's current table, which may be newer than the one the editing began with.
void PricingSettingsView::revert() {
    draft_.load(model_.pricing());
    rebuildRows();
}

// The day comes from the model's clock, not directly from the system. The draft is then given the
// table the model holds after saving, rather than the one sent to it, and the rows are made from
// that result.
void PricingSettingsView::save() {
    model_.savePricing(draft_.tableToSave(LogTime::dayKey(model_.clock().now())));
    draft_.saved(model_.pricing());
    rebuildRows();
}

}  // namespace corvane
