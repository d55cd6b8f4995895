/*
 * Holds the section, the selection and the search text, and gives each section its title and image
 * name. Each setter compares before it stores and emits only after the new value is in place, so a
 * listener reads the new value and setting the same value again stays silent.
 */
#include "CorvanePro/MainWindow/MainWindowState.h"

#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Model/SessionLists.h"

namespace corvane {

QString title(MainSection section) {
    switch (section) {
        case MainSection::overview:
            return QStringLiteral("Overview");
        case MainSection::history:
            return QStringLiteral("History");
        case MainSection::costs:
            return QStringLiteral("Costs");
    }
    return {};
}

QString symbol(MainSection section) {
    switch (section) {
        case MainSection::overview:
            return QStringLiteral("gauge.with.dots.needle.50percent");
        case MainSection::history:
            return QStringLiteral("clock.arrow.circlepath");
        case MainSection::costs:
            return QStringLiteral("chart.bar.xaxis");
    }
    return {};
}

MainWindowState::MainWindowState(MainSection section, QObject* parent) : QObject(parent) {
    // Passing overview emits nothing, as it is already the field's default.
    setSection(section);
}

std::unique_ptr<MainWindowState> MainWindowState::historyPreset(const AppModel& model) {
    auto state = std::make_unique<MainWindowState>(MainSection::history);
    // The first match in the model's own order wins and ends the search.
    for (const SessionSnapshot& session : model.sessions()) {
        if (SessionLists::isVisible(session) && session.status == SessionStatus::done &&
            session.summaryPath) {
            state->setSelectedSessionID(QString::fromStdString(session.id));
            break;
        }
    }
    return state;
}

void MainWindowState::setSection(MainSection section) {
    if (section == section_) return;
    section_ = section;
    emit sectionChanged();
}

void MainWindowState::setSelectedSessionID(std::optional<QString> id) {
    if (id == selectedSessionID_) return;
    selectedSessionID_ = std::move(id);
    emit selectedSessionIDChanged();
}

void MainWindowState::setSearchText(QString text) {
    if (text == searchText_) return;
    searchText_ = std::move(text);
    emit searchTextChanged();
}

void MainWindowState::showSession(const QString& id) {
    // The section goes first: a directly connected listener such as MainView builds the History
    // page before the selection and the search text change, so the page exists when those signals
    // fire.
    setSection(MainSection::history);
    setSelectedSessionID(id);
    setSearchText(QString());
}

}  // namespace corvane
