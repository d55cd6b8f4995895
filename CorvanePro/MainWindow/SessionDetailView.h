#pragma once
// Everything known about one session on one scrolling page: header, actions with their outcome
// line, facts, tokens, changed files, the Markdown summary and the quoted messages. The owner
// hands in each new snapshot; the page is rebuilt only when the snapshot changed.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "CorvaneKit/Model/SessionSnapshot.h"
#include "CorvaneKit/Support/Date.h"

class QScrollArea;
class QVBoxLayout;

namespace corvane {

class AppModel;
class FileManager;

class SessionDetailView : public QWidget {
    Q_OBJECT

public:
    SessionDetailView(AppModel& model, SessionSnapshot session, Date now,
                      std::shared_ptr<const FileManager> files, QWidget* parent = nullptr);

    const SessionSnapshot& session() const { return session_; }
    // Another session clears the outcome line; a new summary path reloads the summary.
    void setSession(SessionSnapshot session, Date now);

    const std::optional<QString>& summaryText() const { return summaryText_; }
    // The outcome of the last jump or summary action; the newest replaces the older.
    const std::optional<QString>& outcome() const { return outcome_; }

    void loadSummary();
    void jump();
    void writeSummary();
    void openSummary();
    void revealLog();
    void revealProject();

    QScrollArea* scrollArea() const { return scroll_; }

private:
    void rebuild();
    void setOutcome(std::optional<QString> text);
    QWidget* header();
    QWidget* actions();
    QWidget* factsCard();
    QWidget* tokensCard();
    QWidget* filesCard();
    QWidget* summaryCard();
    QWidget* messagesCard();
    void reveal(const std::optional<std::string>& path);

    AppModel& model_;
    SessionSnapshot session_;
    Date now_;
    std::shared_ptr<const FileManager> files_;
    std::optional<QString> summaryText_;
    std::optional<QString> outcome_;
    QString summaryKey_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
};

}  // namespace corvane
