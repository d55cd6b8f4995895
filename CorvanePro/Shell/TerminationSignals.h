#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the thread that created the object. The
// handler itself only writes the signal number to a pipe; at most one instance at a time.

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace corvane {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; the previous ones come back with the object's end.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void drain();

    int readEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace corvane
