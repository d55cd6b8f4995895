#pragma once
// Stand-ins for the desktop, the process table, external commands and the file manager of the
// jump, with records of what was asked of them. Safe to use from the jump's worker thread while
// the test waits.

#include <QThread>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "CorvanePro/Services/Jump/DesktopLayer.h"
#include "CorvanePro/Services/Jump/JumpEngine.h"

namespace corvane::testing {

class FakeDesktopLayer final : public DesktopLayer {
public:
    bool trusted = true;
    std::vector<DesktopWindow> windowList;  // front to back

    bool hasWindowManager() const override;
    std::vector<DesktopWindow> windows() const override;
    bool unminimize(std::uint32_t window) const override;
    bool raise(std::uint32_t window) const override;

    std::vector<std::uint32_t> raised() const;
    std::vector<std::uint32_t> unminimized() const;
    // The thread of the last call.
    QThread* callingThread() const;

private:
    void record(std::vector<std::uint32_t>& list, std::uint32_t window) const;

    mutable std::mutex mutex_;
    mutable std::vector<std::uint32_t> raised_;
    mutable std::vector<std::uint32_t> unminimized_;
    mutable QThread* thread_ = nullptr;
};

struct FakeProcess {
    std::int32_t parent = 0;
    std::optional<Date> started = Date(1000);
    std::optional<QString> tty;
    std::optional<QProcessEnvironment> environment = QProcessEnvironment();
};

class FakeProcessTable final : public ProcessTable {
public:
    std::map<std::int32_t, FakeProcess> processes;

    std::vector<std::int32_t> ancestors(std::int32_t pid, int limit) const override;
    std::optional<Date> startTime(std::int32_t pid) const override;
    std::optional<QString> ttyName(std::int32_t pid) const override;
    std::optional<QProcessEnvironment> environment(std::int32_t pid) const override;

    // The limits that ancestors() was asked for.
    mutable std::vector<int> ancestorLimits;
};

class FakeCommandRunner final : public CommandRunner {
public:
    struct Call {
        QString program;
        QStringList arguments;
        QProcessEnvironment environment;
    };

    // Answers each call; absent, the command fails.
    std::function<std::optional<QByteArray>(const QString& program, const QStringList& arguments)>
        answer;

    std::optional<QByteArray> run(
        const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment()) const override;

    std::vector<Call> calls() const;

private:
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
};

class FakeFileManager final : public FileManager {
public:
    // False makes it a desktop with nothing that could show a folder.
    bool answers = true;

    bool reveal(const QString& path) const override;
    QStringList revealed() const;

private:
    mutable std::mutex mutex_;
    mutable QStringList revealed_;
};

// One engine over the four fakes.
struct FakeJumpDesktop {
    std::shared_ptr<FakeDesktopLayer> desktop = std::make_shared<FakeDesktopLayer>();
    std::shared_ptr<FakeProcessTable> processes = std::make_shared<FakeProcessTable>();
    std::shared_ptr<FakeCommandRunner> commands = std::make_shared<FakeCommandRunner>();
    std::shared_ptr<FakeFileManager> files = std::make_shared<FakeFileManager>();

    std::shared_ptr<JumpEngine> engine() const {
        return std::make_shared<JumpEngine>(desktop, processes, commands, files);
    }
};

}  // namespace corvane::testing
