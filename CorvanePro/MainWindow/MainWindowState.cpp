#include "CorvanePro/MainWindow/MainWindowState.h"

namespace corvane {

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
    setSection(MainSection::history);
    setSelectedSessionID(id);
    setSearchText(QString());
}

}  // namespace corvane
