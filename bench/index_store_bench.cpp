// Saving and loading index.plist with as many sessions as a heavy user accumulates.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CorvaneKit/Monitor/IndexStore.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Identifiers as long as the agents' own ("msg_01" and 22 more characters).
std::string identifier(const char* prefix, int n, int i) {
    // The "x" keeps the two numbers apart: 1 and 12 give "1x12", 11 and 2 give "11x2". The result
    // is then filled with Q to 22 characters after the prefix, so "msg_01" with 12 and 7 becomes
    // "msg_0112x7" and 18 Q's.
    std::string id = std::string(prefix) + std::to_string(n) + "x" + std::to_string(i);
    id.resize(std::string_view(prefix).size() + 22, 'Q');
    return id;
}

// A session of some length: prompts and answers, a few models over a few days, the tools it ran
// and the files it touched, with its de-duplication windows partly filled.
SessionRecord realisticRecord(int n) {
    // Adding 100'000 keeps the number at six digits, so the ids have equal length for every count
    // used here.
    const std::string sessionId = "5f1c2a9e-" + std::to_string(100'000 + n) + "-4b7e-9d2f";
    const AgentKind agent = allCases<AgentKind>()[n % 3];
    // The session id in the file name makes each source path unique, which the cursor map in
    // realisticFile() relies on; only the project folders repeat, after 40 records.
    SessionRecord r(SessionRecord::recordKey(agent, sessionId), agent, sessionId,
                    "/home/dev/.claude/projects/-home-dev-src-project" + std::to_string(n % 40) +
                        "/" + sessionId + ".jsonl");
    const std::string project = "/home/dev/src/project" + std::to_string(n % 40);
    r.cwd = project;
    r.launchCwd = project;
    r.gitBranch = "feature/issue-" + std::to_string(n);
    r.aiTitle = "Refactor the session monitor's process matching " + std::to_string(n);
    // Placed in front of the filler so that no two records hold the same text.
    const std::string tag = " #" + std::to_string(n) + " ";
    r.firstPrompt = tag + std::string(420, 'p');
    r.lastPrompt = tag + std::string(260, 'q');
    r.lastAssistantText = tag + std::string(1'200, 'a');
    const double start = 1'730'000'000.0 + n * 977.125;
    r.noteTimestamp(Date(start), false);
    r.noteTimestamp(Date(start + 3'600.5), false);
    r.turnStartedAt = Date(start + 3'000);
    r.phase = ActivityPhase::turnEnded;
    r.phaseSince = Date(start + 3'600.5);
    r.currentModel = "claude-sonnet-4-5";
    r.turnCount = 30 + n % 50;
    const char* models[] = {"claude-sonnet-4-5", "claude-opus-4-1", "claude-haiku-4-5"};
    const char* days[] = {"2024-10-27", "2024-10-28"};
    // Three models and two days give six pairs over the 40 messages. Each message has its own id,
    // so none repeats an earlier one. The last flag of the usage is set for m = 0, 7, 14, 21, 28
    // and 35.
    for (int m = 0; m < 40; ++m) {
        r.recordUsage(identifier("msg_01", n, m),
                      TokenUsage(1'200 + m, 800, 4'000, 0, 90'000 + m * 1'000, 0, m % 7 == 0),
                      models[m % 3], days[m % 2], PriceTier::standard, false);
    }
    const char* tools[] = {"Bash", "Read", "Edit", "Write", "Grep", "Glob", "TodoWrite", "Task"};
    // Each of the eight tools is used ten times, every time under a new id.
    for (int t = 0; t < 80; ++t) {
        r.recordToolUse(tools[t % 8], identifier("toolu_01", n, t));
    }
    for (int f = 0; f < 15; ++f) {
        // Files 0, 5 and 10 count as created, the other twelve as edited.
        r.recordFileChange(project + "/src/module" + std::to_string(f) + ".cpp",
                           f % 5 == 0 ? FileChange::Kind::created : FileChange::Kind::edited);
    }
    r.lastKnownStatus = SessionStatus::done;
    r.finishedAt = Date(start + 3'700);
    return r;
}

IndexStore::IndexFile realisticFile(int count) {
    std::vector<SessionRecord> records;
    std::map<std::string, FileCursor> cursors;
    records.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        records.push_back(realisticRecord(n));
        const auto size = static_cast<std::uint64_t>(200'000 + n * 131);
        // The path is copied into the map while the record is still in place; the records are
        // moved away only at the end.
        cursors.emplace(records.back().sourcePath,
                        FileCursor{static_cast<std::uint64_t>(9'000'000 + n), size, size});
    }
    return IndexStore::IndexFile(std::move(records), std::move(cursors));
}

std::string indexPath() {
    // The static makes the folder once per process, on the first call. All runs of both benchmarks
    // therefore share one path, and each save replaces the file of the one before.
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "corvane-index-bench-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()));
    }();
    return (folder / "index.plist").string();
}

void BM_Save(benchmark::State& state) {
    // Built before the loop, so that making the records is not part of the time to save them.
    const auto file = realisticFile(static_cast<int>(state.range(0)));
    const auto path = indexPath();
    for (auto _ : state) {
        if (!IndexStore::save(file, path)) state.SkipWithError("save failed");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}

void BM_Load(benchmark::State& state) {
    const auto path = indexPath();
    // Writes its own input instead of relying on BM_Save, so it also works when run alone and
    // always loads the number of sessions asked for.
    if (!IndexStore::save(realisticFile(static_cast<int>(state.range(0))), path)) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        auto loaded = IndexStore::load(path);
        if (!loaded) state.SkipWithError("load failed");
        // The loaded index is destroyed at the end of each pass, so the time includes freeing its
        // records.
        benchmark::DoNotOptimize(loaded);
    }
}

BENCHMARK(BM_Save)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
