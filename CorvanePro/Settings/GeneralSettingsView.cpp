/*
 * Builds the General page and keeps its controls in step with the stored settings. A click goes to
 * a setting, an action or the login item, and refresh() then copies the resulting state back into
 * the controls, so a switch shows what took effect and not just what was clicked. The handlers
 * listen to clicked and activated, which changes made by code do not emit, so refresh() cannot set
 * them off again. The login state is cached: it is read at construction, on each show and after a
 * change, and refresh() only displays it. Actions and environment hooks may be absent and are
 * tested before use.
 */
#include "CorvanePro/Settings/GeneralSettingsView.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "CorvaneKit/Format/Format.h"
#include "CorvaneKit/Support/HomeFolder.h"
#include "CorvanePro/Services/HotKeyService.h"

namespace corvane {
namespace {

// Qt's file classes take a leading tilde literally, so a stored path passes through here before it
// reaches the picker, QDir or a URL.
QString expanded(const QString& path) {
    return QString::fromStdString(expandingTilde(path.toStdString()));
}

// A text and its switch over an optional note in the caption font.
QWidget* toggleWithNote(const QString& text, ToggleSwitch* toggle, QLabel* note) {
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setSpacing(3);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(plainLabel(text), 1);
    line->addWidget(toggle);
    column->addLayout(line);
    column->addWidget(note);
    // Hidden until refresh() has something to say; while hidden it takes no room in the row.
    note->hide();
    return row;
}

}  // namespace

// Matches exactly and never picks the nearest: 60 gives 2, 45 gives none.
std::optional<int> GeneralSettingsView::recentOptionIndex(std::int64_t minutes) {
    for (std::size_t i = 0; i < recentOptions.size(); ++i) {
        if (recentOptions[i].minutes == minutes) return static_cast<int>(i);
    }
    return std::nullopt;
}

QString GeneralSettingsView::hotKeyBusyText() {
    return QStringLiteral("Another application already uses %1.")
        .arg(HotKeyService::panelHotKeyText);
}

// The controls start without a parent and get one when they are added to the page's rows, after
// which Qt's parent ownership deletes them.
GeneralSettingsView::GeneralSettingsView(AppModel& model, SettingsActions actions,
                                         SettingsEnvironment environment, QWidget* parent)
    : QWidget(parent),
      model_(model),
      actions_(std::move(actions)),
      environment_(std::move(environment)),
      showMarlet_(new ToggleSwitch),
      expandOnHover_(new ToggleSwitch),
      hotKey_(new ToggleSwitch),
      hotKeyBusy_(secondaryText(hotKeyBusyText(), TextStyle::caption())),
      recent_(new QComboBox),
      login_(new ToggleSwitch),
      loginProblemLabel_(secondaryText({}, TextStyle::caption())),
      writeSummaries_(new ToggleSwitch),
      folder_(new ElidedLabel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new FormPage;
    layout->addWidget(page);

    showMarlet_->setObjectName(QStringLiteral("general-show-marlet"));
    hotKey_->setObjectName(QStringLiteral("general-hot-key"));
    login_->setObjectName(QStringLiteral("general-launch-at-login"));
    recent_->setObjectName(QStringLiteral("general-recent-minutes"));
    hotKeyBusy_->setObjectName(QStringLiteral("general-hot-key-busy"));
    loginProblemLabel_->setObjectName(QStringLiteral("general-login-problem"));
    folder_->setObjectName(QStringLiteral("general-summary-folder"));

    FormSection* marlet = page->addSection(QStringLiteral("Marlet"));
    marlet->addRow(QStringLiteral("Show the marlet at the top of the screen"), showMarlet_);
    marlet->addRow(QStringLiteral("Open the marlet when the pointer moves over it"),
                   expandOnHover_);
    marlet->addRow(toggleWithNote(
        QStringLiteral("%1 shows or hides the marlet").arg(HotKeyService::panelHotKeyText), hotKey_,
        hotKeyBusy_));
    // The items are added in the order of recentOptions, so an index in one is an index in the
    // other; the handler and refresh() both depend on that.
    for (const RecentOption& option : recentOptions)
        recent_->addItem(QString::fromLatin1(option.text));
    recent_->setMinimumWidth(130);
    marlet->addRow(QStringLiteral("Keep finished sessions in the marlet for"), recent_);

    FormSection* startup = page->addSection(QStringLiteral("Startup"));
    startup->addRow(
        toggleWithNote(QStringLiteral("Open Corvane Pro at login"), login_, loginProblemLabel_));
    auto* welcome = new QPushButton(QStringLiteral("Show Welcome Screen Again"));
    welcome->setObjectName(QStringLiteral("general-show-welcome"));
    QHBoxLayout* welcomeRow = startup->addLayoutRow();
    welcomeRow->addWidget(welcome);
    // Takes the rest of the row, so the button keeps its natural width at the left.
    welcomeRow->addStretch(1);

    FormSection* summaries = page->addSection(QStringLiteral("Session summaries"));
    summaries->addRow(QStringLiteral("Write a Markdown summary when a session finishes"),
                      writeSummaries_);
    QHBoxLayout* folderRow = summaries->addLayoutRow();
    folderRow->addWidget(plainLabel(QStringLiteral("Folder")));
    folderRow->addSpacing(12);
    folderRow->addWidget(folder_, 1);
    auto* choose = new QPushButton(QStringLiteral("Choose…"));
    auto* show = new QPushButton(QStringLiteral("Show"));
    choose->setObjectName(QStringLiteral("general-choose-folder"));
    show->setObjectName(QStringLiteral("general-show-folder"));
    folderRow->addWidget(choose);
    folderRow->addWidget(show);

    AppSettings& settings = model_.settings();
    // The switch has already flipped when this runs. refresh() follows even when there is no
    // action, which puts the switch back to the stored value if nothing changed it.
    connect(showMarlet_, &QAbstractButton::clicked, this, [this](bool checked) {
        if (actions_.setMarletVisible) actions_.setMarletVisible(checked);
        refresh();
    });
    // Needs no refresh() of its own, as the setting's change signal is connected to it below.
    connect(expandOnHover_, &QAbstractButton::clicked, this,
            [this](bool checked) { model_.settings().setExpandMarletOnHover(checked); });
    // refresh() also asks again whether the hot key is registered, which the setting alone does
    // not tell.
    connect(hotKey_, &QAbstractButton::clicked, this, [this](bool checked) {
        if (actions_.setHotKeyEnabled) actions_.setHotKeyEnabled(checked);
        refresh();
    });
    // activated comes only from a user's choice. currentIndexChanged would also fire when
    // refresh() selects an item and would write the setting back.
    connect(recent_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(recentOptions.size()))
            model_.settings().setRecentSessionMinutes(recentOptions[index].minutes);
    });
    connect(login_, &QAbstractButton::clicked, this,
            [this](bool checked) { setLaunchAtLogin(checked); });
    connect(welcome, &QPushButton::clicked, this, [this] {
        if (actions_.showOnboarding) actions_.showOnboarding();
    });
    connect(writeSummaries_, &QAbstractButton::clicked, this,
            [this](bool checked) { model_.settings().setWriteSummaries(checked); });
    connect(choose, &QPushButton::clicked, this, [this] { chooseSummaryFolder(); });
    connect(show, &QPushButton::clicked, this, [this] { showSummaryFolder(); });
    // These signals also bring in changes made outside this page. With this view as the context
    // object, the connections end when it is destroyed.
    for (auto signal :
         {&AppSettings::showMarletChanged, &AppSettings::expandMarletOnHoverChanged,
          &AppSettings::hotKeyEnabledChanged, &AppSettings::recentSessionMinutesChanged,
          &AppSettings::writeSummariesChanged, &AppSettings::summaryFolderPathChanged})
        connect(&settings, signal, this, [this] { refresh(); });

    // Must come before refresh(), which shows the cached login state without reading it.
    refreshLoginStatus();
    refresh();
}

void GeneralSettingsView::refresh() {
    const AppSettings& settings = model_.settings();
    showMarlet_->setChecked(settings.showMarlet());
    expandOnHover_->setChecked(settings.expandMarletOnHover());
    hotKey_->setChecked(settings.hotKeyEnabled());
    // The note needs all three: the hot key is switched on, its registration can be asked about,
    // and it is not registered. Without the hook no conflict is reported.
    const bool busy =
        settings.hotKeyEnabled() && actions_.isHotKeyRegistered && !actions_.isHotKeyRegistered();
    hotKeyBusy_->setVisible(busy);
    // A stored value outside the list, such as 45, gives -1 and leaves the box without a
    // selection; the setting itself is not touched.
    recent_->setCurrentIndex(recentOptionIndex(settings.recentSessionMinutes()).value_or(-1));
    login_->setChecked(launchAtLogin_);
    loginProblemLabel_->setText(loginProblem_.value_or(QString()));
    loginProblemLabel_->setVisible(loginProblem_.has_value());
    writeSummaries_->setChecked(settings.writeSummaries());
    // This form is for display only; choosing and showing the folder start from the stored path.
    folder_->setText(QString::fromStdString(
        Format::abbreviatedPath(settings.summaryFolderPath().toStdString())));
}

void GeneralSettingsView::refreshLoginStatus() {
    // Without a login item the cached state keeps its value, which is off from the start.
    if (!environment_.loginItem) return;
    // Any status other than enabled counts as off. A problem left by the last attempt is kept.
    launchAtLogin_ = environment_.loginItem().status() == LaunchAtLogin::Status::enabled;
}

void GeneralSettingsView::setLaunchAtLogin(bool enabled) {
    if (environment_.loginItem) {
        const LaunchAtLogin item = environment_.loginItem();
        // Holds the problem of this attempt, or none, so a success clears an earlier message.
        loginProblem_ = item.setEnabled(enabled);
        // Read back after the attempt instead of taken from the argument, so a change that failed
        // leaves the switch at the real state.
        launchAtLogin_ = item.status() == LaunchAtLogin::Status::enabled;
    }
    // Runs without a login item too, because the click has already flipped the switch and it has
    // to return to the cached state.
    refresh();
}

void GeneralSettingsView::chooseSummaryFolder() {
    if (!environment_.folderPicker) return;
    FolderRequest request;
    request.startFolder = expanded(model_.settings().summaryFolderPath());
    request.acceptLabel = QStringLiteral("Use Folder");
    request.canCreateFolders = true;
    const std::optional<QString> chosen = environment_.folderPicker->chooseFolder(request, this);
    // No choice, as after a cancelled dialog, leaves the setting as it was.
    if (chosen) model_.settings().setSummaryFolderPath(*chosen);
}

void GeneralSettingsView::showSummaryFolder() {
    const QString folder = expanded(model_.settings().summaryFolderPath());
    if (folder.isEmpty()) return;
    // The folder may not exist yet, and a file manager needs one to open. mkpath creates missing
    // parents too and accepts a folder that is already there.
    QDir().mkpath(folder);
    if (environment_.openUrl) environment_.openUrl(QUrl::fromLocalFile(folder));
}

void GeneralSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The login item can be changed outside the program while the page is hidden, and no settings
    // signal reports that, so it is read on each show.
    refreshLoginStatus();
    refresh();
}

}  // namespace corvane
