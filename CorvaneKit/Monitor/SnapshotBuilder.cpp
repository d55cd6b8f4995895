/*
 * Combines a session's record, status, liveness and cost with the figures of its children into one
 * snapshot. Totals starts from the record's own figures, and add brings in one child at a time.
 * Cost, usage, models, changed files and tool counts include the children; status, times, turn
 * count and messages remain the record's own. A parent, when given, fills in the project and
 * branch that the record lacks and names a sub-agent's title. The records themselves are only
 * read.
 */
#include "CorvaneKit/Monitor/SnapshotBuilder.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "CorvaneKit/Support/Counters.h"

namespace corvane {

namespace {

// A parent's own figures plus those of its children.
struct Totals {
    CostBreakdown cost;
    TokenUsage usage;
    std::vector<std::string> models;
    // The record's own list, shared until a child adds a path to it.
    FileChangeList files;
    ToolCounts toolCounts;
    // Held by reference and read again when the first child arrives, so the record must outlive
    // the totals.
    const SessionRecord& ownRecord;
    // Views into the records' own file lists, which outlive the totals; filled by the first
    // child.
    std::unordered_set<std::string_view> paths;
    // Lets a session without children skip building the set of paths.
    bool pathsFilled = false;

    Totals(const SessionRecord& record, const CostBreakdown& ownCost)
        : cost(ownCost),
          usage(record.effectiveLedger().total()),
          models(record.effectiveLedger().models()),
          files(record.filesChanged),
          toolCounts(record.toolCounts),
          ownRecord(record) {}

    void add(const SessionRecord& child, const CostBreakdown& childCost) {
        cost.add(childCost);
        const UsageLedger& ledger = child.effectiveLedger();
        usage += ledger.total();
        // The record's own paths go in before any child's, so its own entry wins over a child's
        // entry for the same file.
        if (!pathsFilled) {
            for (const FileChange& file : ownRecord.filesChanged) paths.insert(file.path);
            pathsFilled = true;
        }
        // If the record changed a.txt and a child changed a.txt and b.txt, the list ends as a.txt
        // with the record's figures, then b.txt with the child's.
        for (const FileChange& file : child.filesChanged) {
            // The first entry of a path wins; later ones are not merged into it.
            if (paths.insert(file.path).second) files.push_back(file);
        }
        for (const auto& [tool, count] : child.toolCounts) {
            auto& total = toolCounts[tool];
            total = counterSum(total, count);
        }
        // New models go to the end, so the record's own stay in front; build relies on that order
        // when it falls back to the first one.
        for (std::string& model : ledger.models()) {
            if (std::find(models.begin(), models.end(), model) == models.end())
                models.push_back(std::move(model));
        }
    }
};

template <class Map>
std::map<std::string, double> plainMap(const Map& map) {
    return {map.begin(), map.end()};
}

}  // namespace

SessionSnapshot SnapshotBuilder::build(const SessionRecord& record, const DerivedStatus& derived,
                                       const SessionLiveness& liveness, const CostBreakdown& cost,
                                       std::span<const Child> children,
                                       const SessionRecord* parent) {
    Totals totals(record, cost);
    // Both pointers of a child are dereferenced unchecked, so the caller must set them.
    for (const Child& child : children) totals.add(*child.record, *child.cost);

    std::optional<std::string> projectPath = record.projectPath();
    std::string projectName;
    // Path and name are taken from the same record, so they cannot describe two different
    // projects. The parent steps in only when the record has no path; without a parent, the
    // record's own name is used even then.
    if (projectPath || !parent) {
        projectName = record.projectName();
    } else {
        projectPath = parent->projectPath();
        projectName = parent->projectName();
    }

    std::string title;
    if (record.isSubagent) {
        // A sub-agent whose parent is not given is titled after its project. This reads
        // projectName, so it must come before the move into the snapshot.
        title = subagentTitlePrefix + (parent ? parent->displayTitle() : projectName);
    } else {
        title = record.displayTitle();
    }

    // Only a finished status reports a finish time; when the record holds none, its last activity
    // stands in.
    const bool finished = isFinished(derived.status);
    std::optional<std::string> model = record.currentModel;
    // A child's model can be chosen only when the record has no current model and its own ledger
    // names none.
    if (!model && !totals.models.empty()) model = totals.models.front();

    std::optional<std::string> gitBranch = record.gitBranch;
    if (!gitBranch && parent) gitBranch = parent->gitBranch;

    // Designated initializers must follow the order in which SessionSnapshot declares its fields,
    // so a new field goes in at its declared place. A sub-agent built with its parent is marked
    // countedInParent, which lets a sum over snapshots leave it out and not count its usage twice.
    return SessionSnapshot{
        .id = record.id,
        .agent = record.agent,
        .sessionId = record.sessionId,
        .projectName = std::move(projectName),
        .projectPath = std::move(projectPath),
        .title = std::move(title),
        .status = derived.status,
        .statusDetail = derived.detail,
        .finishReason = derived.finishReason,
        .liveness = liveness.liveness,
        .processID = liveness.processID,
        .startedAt = record.startedAt,
        .lastActivityAt = record.lastActivityAt,
        .turnStartedAt = record.turnStartedAt,
        .phaseSince = record.phaseSince,
        .finishedAt = finished ? (record.finishedAt ? record.finishedAt : record.lastActivityAt)
                               : std::nullopt,
        .model = std::move(model),
        .models = std::move(totals.models),
        .usage = totals.usage,
        .cost = totals.cost.total,
        .costByDay = plainMap(totals.cost.byDay),
        .costByModel = plainMap(totals.cost.byModel),
        .unpricedModels = {totals.cost.unpricedModels.begin(), totals.cost.unpricedModels.end()},
        .usesEstimatedPrices = totals.cost.usesEstimates,
        .turnCount = record.turnCount,
        .toolCounts = std::move(totals.toolCounts),
        .filesChanged = std::move(totals.files),
        .firstPrompt = record.firstPrompt,
        .lastMessage = record.lastAssistantText,
        .lastError = record.lastErrorText,
        .gitBranch = std::move(gitBranch),
        .isSubagent = record.isSubagent,
        .parentSessionId = record.parentSessionId,
        .countedInParent = record.isSubagent && parent != nullptr,
        .subagentCount = static_cast<std::int64_t>(children.size()),
        .summaryPath = record.summaryPath,
        .sourcePath = record.sourcePath,
    };
}

}  // namespace corvane
