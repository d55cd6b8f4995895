#pragma once
// One running program per support folder: the first start holds a lock file in that folder and
// listens on a local socket named after it; a later start asks that one to reopen and leaves.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <memory>

namespace corvane {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        // This process runs the program; reopenRequested reports later starts.
        primary,
        // The running program has handled this start as a reopen.
        handedOver,
        // Another program holds the lock but did not answer in time.
        unreachable,
    };

    explicit SingleInstance(QString supportFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, or hands over to its holder; waits at most `timeoutMs` for it to answer.
    Role claim(int timeoutMs = 5000);

    // Where the local socket of a support folder lies: the user's runtime folder (else the
    // temporary folder) and a name derived from the folder's path.
    static QString socketPath(const QString& supportFolder);
    QString lockPath() const;

signals:
    void reopenRequested();

private:
    // False only when another process holds the lock.
    bool lock();
    void listen();
    void serve(class QLocalSocket* client);
    bool handOver(int timeoutMs) const;

    QString supportFolder_;
    int lockFile_ = -1;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace corvane
