/*
 * Registers the recorder with Qt as the handler of one URL scheme, and removes it again on
 * destruction.
 */
#include "tests/CorvanePro/Support/FakeFileManagerServer.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace corvane::testing {

OpenedUrls::OpenedUrls(const QString& scheme) : scheme_(scheme) {
    // Qt finds the slot by this name, so renaming open() means changing the string too.
    QDesktopServices::setUrlHandler(scheme_, this, "open");
}

OpenedUrls::~OpenedUrls() { QDesktopServices::unsetUrlHandler(scheme_); }

void OpenedUrls::open(const QUrl& url) {
    // Once false, the flag stays false, whatever thread later calls come from.
    onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
    urls.push_back(url);
}

}  // namespace corvane::testing
