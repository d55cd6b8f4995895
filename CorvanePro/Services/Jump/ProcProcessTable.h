#pragma once
// The process table of a /proc tree: ancestry, start times and terminals through the core's
// process scanner, environments from /proc/<pid>/environ.

#include <QString>

#include "CorvaneKit/Linux/ProcessScanner.h"
#include "CorvanePro/Services/Jump/DesktopLayer.h"

namespace corvane {

class ProcProcessTable final : public ProcessTable {
public:
    explicit ProcProcessTable(QString procRoot = QStringLiteral("/proc"));

    std::vector<std::int32_t> ancestors(std::int32_t pid, int limit) const override;
    std::optional<Date> startTime(std::int32_t pid) const override;
    std::optional<QString> ttyName(std::int32_t pid) const override;
    std::optional<QProcessEnvironment> environment(std::int32_t pid) const override;

private:
    QString procRoot_;
    ProcessScanner scanner_;
};

}  // namespace corvane
