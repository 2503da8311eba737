// Reading the data file on one, five and twenty years: the store's parse (parseJson) beside the
// JSON library's own plain parse and the fast parser alone, with the memory each parsed value
// holds (bytes the allocator hands out for it, as a multiple of the file's size); and the first
// parse in a new process, run in a child of this program where every page the parse touches is
// new, as at launch.
#include "GeneratedYears.h"
#include "Json.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

enum Reader { Library = 0, Store = 1, FastAlone = 2 };

const char* const kChildVariable = "KAVOLI_JSON_BENCH_CHILD";

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Parses bytes with reader and keeps the result until done() is called; answers whether it read.
struct Parsed {
    nlohmann::json library;
    std::optional<Json> store;
    simdjson::dom::parser fast;
    bool ok = false;

    Parsed(Reader reader, const std::string& bytes)
    {
        switch (reader) {
        case Library:
            library = nlohmann::json::parse(bytes, nullptr, false);
            ok = !library.is_discarded();
            break;
        case Store:
            store = parseJson(bytes);
            ok = store.has_value();
            break;
        case FastAlone:
            ok = fast.parse(bytes).error() == simdjson::SUCCESS;
            break;
        }
    }
};

// In the child: reads the file named after the reader's number, parses it once and prints the
// nanoseconds and the page faults of the parse.
const bool kChild = [] {
    const char* spec = std::getenv(kChildVariable);
    if (!spec) return false;
    const std::string text(spec);
    const auto colon = text.find(':');
    const Reader reader = static_cast<Reader>(std::atoi(text.substr(0, colon).c_str()));
    std::ifstream file(text.substr(colon + 1), std::ios::binary);
    std::stringstream read;
    read << file.rdbuf();
    const std::string bytes = read.str();
    struct rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const Parsed parsed(reader, bytes);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    getrusage(RUSAGE_SELF, &after);
    std::printf("%lld %ld %d\n", static_cast<long long>(ns.count()), after.ru_minflt - before.ru_minflt, parsed.ok);
    std::fflush(stdout);
    std::_Exit(0);
}();

void parseInThisProcess(benchmark::State& state, Reader reader)
{
    const std::string& bytes = generatedDocumentBytes(static_cast<int>(state.range(0)));
    std::optional<Parsed> parsed;
    for (auto _ : state) {
        parsed.emplace(reader, bytes);
        if (!parsed->ok) state.SkipWithError("not read");
        state.PauseTiming(); // freeing is not the parse
        parsed.reset();
        state.ResumeTiming();
    }
    const std::size_t base = heapInUse();
    {
        const Parsed held(reader, bytes);
        state.counters["x_file"] = static_cast<double>(heapInUse() - base) / static_cast<double>(bytes.size());
    }
    state.counters["MB"] = bytes.size() / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_Parse_Library(benchmark::State& state) { parseInThisProcess(state, Library); }
void BM_Parse_Store(benchmark::State& state) { parseInThisProcess(state, Store); }
void BM_Parse_FastParserAlone(benchmark::State& state) { parseInThisProcess(state, FastAlone); }

// Runs the child once; answers its nanoseconds and page faults.
std::pair<double, double> parseInNewProcess(Reader reader, const std::filesystem::path& file)
{
    int out[2];
    if (pipe(out) != 0) return {-1, 0};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string variable = std::string(kChildVariable) + "=" + std::to_string(reader) + ":" + file.string();
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* argv[] = {program, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
    close(out[0]);
    if (spawned != 0) return {-1, 0};
    int status = 0;
    waitpid(child, &status, 0);
    long long ns = -1;
    long faults = 0;
    int ok = 0;
    if (std::sscanf(answer.c_str(), "%lld %ld %d", &ns, &faults, &ok) != 3 || !ok) return {-1, 0};
    return {static_cast<double>(ns), static_cast<double>(faults)};
}

void firstParseInNewProcess(benchmark::State& state, Reader reader)
{
    const int years = static_cast<int>(state.range(0));
    const auto file = std::filesystem::temp_directory_path() /
                      ("kavoli-json-bench-" + std::to_string(getpid()) + "-" + std::to_string(years) + ".json");
    {
        std::ofstream write(file, std::ios::binary);
        write << generatedDocumentBytes(years);
    }
    double faults = 0;
    for (auto _ : state) {
        const auto [ns, pageFaults] = parseInNewProcess(reader, file);
        if (ns < 0) {
            state.SkipWithError("the child did not parse");
            break;
        }
        state.SetIterationTime(ns / 1e9);
        faults = pageFaults;
    }
    std::filesystem::remove(file);
    state.counters["page_faults"] = faults;
}

void BM_FirstParseInNewProcess_Library(benchmark::State& state) { firstParseInNewProcess(state, Library); }
void BM_FirstParseInNewProcess_Store(benchmark::State& state) { firstParseInNewProcess(state, Store); }
void BM_FirstParseInNewProcess_FastParserAlone(benchmark::State& state)
{
    firstParseInNewProcess(state, FastAlone);
}

} // namespace

// Encoding the parsed document back: the store's encoder beside the library's own compact dump
// (the same bytes).
void encode(benchmark::State& state, bool library)
{
    const std::string& bytes = generatedDocumentBytes(static_cast<int>(state.range(0)));
    const std::optional<Json> document = parseJson(bytes);
    for (auto _ : state) {
        std::string out = library ? document->dump(-1, ' ', false, Json::error_handler_t::replace) : dumpJson(*document);
        if (out.size() != bytes.size()) state.SkipWithError("not the same bytes");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_Encode_Library(benchmark::State& state) { encode(state, true); }
void BM_Encode_Store(benchmark::State& state) { encode(state, false); }

BENCHMARK(BM_Encode_Library)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Store)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Library)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Store)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_FastParserAlone)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstParseInNewProcess_Library)->Arg(1)->Arg(5)->Arg(20)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstParseInNewProcess_Store)->Arg(1)->Arg(5)->Arg(20)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstParseInNewProcess_FastParserAlone)->Arg(1)->Arg(5)->Arg(20)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
