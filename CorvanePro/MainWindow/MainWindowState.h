#pragma once
// What the main window shows: its section, the selected session and the search text. One state
// lives in the application delegate for the life of the process; signals fire only on changes.

#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "CorvaneKit/Support/RawValue.h"

namespace corvane {

class AppModel;

enum class MainSection { overview, history, costs };

template <>
struct EnumCases<MainSection> {
    static constexpr std::array<std::pair<MainSection, std::string_view>, 3> cases{{
        {MainSection::overview, "overview"},
        {MainSection::history, "history"},
        {MainSection::costs, "costs"},
    }};
};

// "Overview", "History", "Costs".
QString title(MainSection section);
// The sidebar's image of the section.
QString symbol(MainSection section);

class MainWindowState : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvane::MainSection section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(std::optional<QString> selectedSessionID READ selectedSessionID WRITE
                   setSelectedSessionID NOTIFY selectedSessionIDChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)

public:
    using QObject::QObject;
    // On that page, nothing selected, no search.
    explicit MainWindowState(MainSection section, QObject* parent = nullptr);

    // The History page with the first visible finished session that has a written summary
    // selected; nothing selected when there is none.
    static std::unique_ptr<MainWindowState> historyPreset(const AppModel& model);

    MainSection section() const { return section_; }
    const std::optional<QString>& selectedSessionID() const { return selectedSessionID_; }
    const QString& searchText() const { return searchText_; }

    void setSection(MainSection section);
    void setSelectedSessionID(std::optional<QString> id);
    void setSearchText(QString text);

    // The History section with the session of this record key selected and no search.
    void showSession(const QString& id);

signals:
    void sectionChanged();
    void selectedSessionIDChanged();
    void searchTextChanged();

private:
    MainSection section_ = MainSection::overview;
    std::optional<QString> selectedSessionID_;
    QString searchText_;
};

}  // namespace corvane
