#pragma once
// A file manager for tests, served on a bus connection of its own: records the items that
// ShowItems was asked to show. And a recorder for URLs the desktop is asked to open.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <vector>

namespace corvane::testing {

class FakeFileManagerServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Takes the name org.freedesktop.FileManager1 on `bus`; false when it could not.
    bool serveOn(QDBusConnection bus) {
        return bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                  QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }

    std::vector<QStringList> shown;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown.push_back(uris); }
};

// Receives the URLs of one scheme in place of the desktop's handler while it exists.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    explicit OpenedUrls(const QString& scheme);
    ~OpenedUrls() override;

    std::vector<QUrl> urls;
    bool onMainThread = true;

public slots:
    void open(const QUrl& url);

private:
    QString scheme_;
};

}  // namespace corvane::testing
