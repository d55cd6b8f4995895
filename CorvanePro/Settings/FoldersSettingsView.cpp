/*
 * Shows the watched folders as rows with a switch, a caption and, for folders the user added, a
 * remove button. User actions go to the model and do not edit the rows directly; the rows are
 * built anew when the settings signal rootsChanged. A change in the sessions only renews the
 * captions. rows_ links each watched root to its widgets, so it must be refilled whenever the
 * section is.
 */
#include "CorvanePro/Settings/FoldersSettingsView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "CorvaneKit/Format/Format.h"
#include "CorvaneKit/Model/AgentKind.h"
#include "CorvanePro/Components/AgentGlyph.h"
#include "CorvanePro/Style/Icons.h"
#include "CorvanePro/Style/Palette.h"

namespace corvane {

// Roots given in the configuration replace those of the settings completely; the two lists are not
// merged. The result is a reference to a list owned elsewhere, so copy what has to outlive a
// change of the roots.
const std::vector<WatchedRoot>& watchedRoots(const AppModel& model) {
    return model.configuration().roots ? *model.configuration().roots : model.settings().roots();
}

// No count means the folder is missing, which differs from a count of 0: that reads "sessions",
// and only 1 takes the singular.
QString FoldersSettingsView::caption(const WatchedRoot& root,
                                     std::optional<std::int64_t> sessionCount) {
    const QString name = root.agent ? QString::fromUtf8(displayName(*root.agent))
                                    : QStringLiteral("Detected from file names");
    if (!sessionCount) return name + QStringLiteral(" · not on this computer");
    return name + QStringLiteral(" · ") + QString::fromStdString(Format::grouped(*sessionCount)) +
           (*sessionCount == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions"));
}

FoldersSettingsView::FoldersSettingsView(AppModel& model, SettingsEnvironment environment,
                                         QWidget* parent)
    : QWidget(parent), model_(model), environment_(std::move(environment)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new FormPage;
    layout->addWidget(page);

    // The explanatory text must remain the first row of this section, because rebuildRows() cuts
    // the section back to one row and appends the folders after it.
    section_ = page->addSection();
    section_->addRow(
        secondaryText(QStringLiteral("Corvane reads session logs from these folders. It only "
                                     "reads; nothing is changed or uploaded.")));

    FormSection* adding = page->addSection();
    QHBoxLayout* addRow = adding->addLayoutRow();
    auto* add = new QPushButton(QStringLiteral("Add Folder…"));
    add->setObjectName(QStringLiteral("folders-add"));
    addRow->addWidget(add);
    addRow->addSpacing(12);
    QLabel* hint = secondaryText(QStringLiteral("Use this for agents that keep logs somewhere "
                                                "else (for example a custom CLAUDE_CONFIG_DIR)."),
                                 TextStyle::caption());
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addRow->addWidget(hint, 1);
    connect(add, &QPushButton::clicked, this, [this] { addFolder(); });

    // With `this` as context, Qt drops both connections when the page is destroyed, so a
    // longer-lived model does not call into a deleted page.
    connect(&model_.settings(), &AppSettings::rootsChanged, this, [this] { rebuildRows(); });
    connect(&model_, &AppModel::sessionsChanged, this, [this] { refreshCaptions(); });
    rebuildRows();
}

// Looks at the disk on each call, so a folder that appeared or vanished is noticed at the next
// refresh of the captions.
QString FoldersSettingsView::caption(const WatchedRoot& root) const {
    if (!root.exists()) return caption(root, std::nullopt);
    return caption(root, model_.sessionCount(root));
}

void FoldersSettingsView::rebuildRows() {
    // rows_ holds pointers to widgets of the rows cut off here, so it is emptied in the same step.
    section_->truncate(1);
    rows_.clear();
    for (const WatchedRoot& root : watchedRoots(model_)) {
        auto* rowWidget = new QWidget;
        auto* line = new QHBoxLayout(rowWidget);
        line->setSpacing(10);
        auto* toggle = new ToggleSwitch(true);
        toggle->setChecked(root.isEnabled);
        toggle->setAccessibleName(QString::fromStdString(root.path));
        line->addWidget(toggle);
        if (root.agent) {
            line->addWidget(new AgentGlyph(*root.agent, 20));
        } else {
            line->addWidget(
                symbolImage(QStringLiteral("folder"), Palette::secondary(palette()), 20));
        }
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* path = new ElidedLabel(monospacedFont(12), false);
        path->setText(QString::fromStdString(Format::abbreviatedPath(root.expandedPath())));
        QLabel* captionLabel = secondaryText({}, TextStyle::caption());
        captionLabel->setWordWrap(false);
        texts->addWidget(path);
        texts->addWidget(captionLabel);
        line->addLayout(texts, 1);
        // Stays null for a built-in root, which can be switched off but not removed here.
        QToolButton* remove = nullptr;
        if (!root.isBuiltIn) {
            remove = new QToolButton;
            remove->setAutoRaise(true);
            remove->setIcon(
                QIcon(Icons::pixmap(QStringLiteral("minus.circle"), QSize(16, 16),
                                    Palette::named(u"ErroredColor").value(), devicePixelRatioF())));
            remove->setToolTip(QStringLiteral("Stop watching this folder"));
            remove->setAccessibleName(QStringLiteral("Stop watching this folder"));
            line->addWidget(remove);
        }
        section_->addRow(rowWidget);
        rows_.push_back({root, toggle, captionLabel, remove});

        // The handlers below capture copies, because `root` refers into a list that can be
        // replaced before a click arrives.
        const std::string key = root.path;
        // If the settings signal rootsChanged during setRoot(), rows_ has already been rebuilt
        // when the loop runs. setChecked() does not emit clicked, so resetting the switches does
        // not call this handler again; with the toggled signal it could.
        connect(toggle, &QAbstractButton::clicked, this, [this, key](bool checked) {
            model_.setRoot(key, checked);
            // An ignored change leaves the stored value, which the switch shows again.
            for (const Row& row : rows_) row.toggle->setChecked(row.root.isEnabled);
        });
        if (remove) {
            connect(remove, &QToolButton::clicked, this, [this, root] { model_.removeRoot(root); });
        }
    }
    refreshCaptions();
}

// Changes the text of existing labels and leaves the widgets in place, so a switch keeps its focus
// while sessions come in.
void FoldersSettingsView::refreshCaptions() {
    for (const Row& row : rows_) row.caption->setText(caption(row.root));
}

// Does nothing without a picker or when the user cancels. No row is added here; it appears through
// rebuildRows() once the settings signal the new list.
void FoldersSettingsView::addFolder() {
    if (!environment_.folderPicker) return;
    FolderRequest request;
    request.acceptLabel = QStringLiteral("Watch Folder");
    // Agents commonly keep their logs in folders whose names start with a dot, such as .claude,
    // which a file dialog otherwise hides.
    request.showsHiddenFiles = true;
    const std::optional<QString> chosen = environment_.folderPicker->chooseFolder(request, this);
    if (chosen) model_.addRoot(chosen->toStdString());
}

}  // namespace corvane
