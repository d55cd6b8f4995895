/*
 * Allows one running program per support folder and lets a later start ask the first one to
 * reopen. An advisory file lock alone decides who is first; a local socket only carries the
 * message, so a socket left behind cannot pass for a running program. The holder of the lock
 * listens and answers from its event loop. The later start acts as a blocking client that sends
 * one line and waits for one line back.
 */
#include "CorvanePro/Shell/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstdio>

namespace corvane {
namespace {

// The line break is part of the message: each side waits for a complete line and compares it with
// the break included.
const QByteArray reopenRequest = QByteArrayLiteral("reopen\n");
const QByteArray reopenAnswer = QByteArrayLiteral("done\n");
// A client that says more than this without a line break is not one of ours.
constexpr qint64 maxRequestLength = 64;

QString runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset variable gives an empty string, which is not an absolute path, so it falls through
    // to the temporary folder.
    if (QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) return runtime;
    return QDir::tempPath();
}

}  // namespace

SingleInstance::SingleInstance(QString supportFolder, QObject* parent)
    : QObject(parent), supportFolder_(std::move(supportFolder)) {}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock. In the other order a new start could take the lock and
    // listen under the same name, only to have its socket file removed by this close.
    if (server_) server_->close();
    if (lockFile_ >= 0) ::close(lockFile_);
}

QString SingleInstance::socketPath(const QString& supportFolder) {
    const QString canonical = QFileInfo(supportFolder).absoluteFilePath();
    // A Unix socket path may hold only about a hundred bytes, so the folder enters the name as 16
    // hex digits however long it is.
    const QByteArray digest =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return runtimeFolder() + QStringLiteral("/corvane-pro-") + QString::fromLatin1(digest) +
           QStringLiteral(".socket");
}

QString SingleInstance::lockPath() const {
    return QDir(supportFolder_).filePath(QStringLiteral("corvane-pro.lock"));
}

SingleInstance::Role SingleInstance::claim(int timeoutMs) {
    if (lock()) {
        listen();
        return Role::primary;
    }
    return handOver(timeoutMs) ? Role::handedOver : Role::unreachable;
}

bool SingleInstance::lock() {
    QDir().mkpath(supportFolder_);
    const QByteArray path = QFile::encodeName(lockPath());
    // The lock belongs to the open file and is shared by inherited descriptors. Without O_CLOEXEC
    // a child program could keep it held after this process has ended.
    lockFile_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFile_ < 0) {
        // Without a lock file the program still runs; only the guard is lost.
        std::fprintf(stderr, "Corvane Pro: could not open the lock file %s\n", path.constData());
        return true;
    }
    // Fails at once instead of waiting for the holder. The kernel drops the lock when the process
    // ends, even after a crash, so the file may stay on disk.
    if (::flock(lockFile_, LOCK_EX | LOCK_NB) == 0) return true;
    // Read before the close, which may change errno.
    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(lockFile_);
    lockFile_ = -1;
    // Any other failure, such as a file system without locks, counts as success, like a lock file
    // that cannot be opened.
    return !heldElsewhere;
}

void SingleInstance::listen() {
    const QString name = socketPath(supportFolder_);
    // The lock is ours, so a socket left there belongs to a program that is gone.
    QLocalServer::removeServer(name);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) serve(client);
    });
    // The program still runs as the primary, but later starts find the lock taken, cannot connect
    // and end as unreachable.
    if (!server_->listen(name)) {
        std::fprintf(stderr, "Corvane Pro: could not listen on %s: %s\n", qPrintable(name),
                     qPrintable(server_->errorString()));
    }
}

void SingleInstance::serve(QLocalSocket* client) {
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QLocalSocket::readyRead, this, [this, client] {
        // A request may arrive in pieces; an incomplete line is left in the buffer until the next
        // readyRead.
        if (!client->canReadLine()) {
            if (client->bytesAvailable() > maxRequestLength) client->abort();
            return;
        }
        const QByteArray request = client->readLine(maxRequestLength + 1);
        if (request == reopenRequest) {
            // A slot connected directly has finished by the time the answer is written, so "done"
            // follows the reopen.
            emit reopenRequested();
            client->write(reopenAnswer);
        }
        // Closes only after the pending answer has been written, unlike abort, which would discard
        // it.
        client->disconnectFromServer();
    });
}

bool SingleInstance::handOver(int timeoutMs) const {
    // One deadline covers connecting, writing and reading, so the steps share the timeout instead
    // of each getting a full one.
    const QDeadlineTimer deadline(timeoutMs);
    const QString name = socketPath(supportFolder_);
    QLocalSocket socket;
    // The holder of the lock may still be on its way to listening.
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(int(deadline.remainingTime()))) break;
        if (deadline.hasExpired()) return false;
        // A missing socket makes the connection fail immediately, and the pause keeps the retries
        // from spinning.
        QThread::msleep(50);
    }
    socket.write(reopenRequest);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            return false;
        }
    }
    return socket.readLine(maxRequestLength + 1) == reopenAnswer;
}

}  // namespace corvane
