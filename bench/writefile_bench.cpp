// Saving the data file: a whole 10 MB document written atomically (temporary file, fsync, rename).
#include "Files.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static void BM_WriteFileAtomically10MB(benchmark::State& state)
{
    std::string pattern = (fs::temp_directory_path() / "kavoli-bench-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const fs::path folder = buffer.data();
    const fs::path file = folder / "brevana-data.json";

    // JSON-like text rather than one repeated byte, so nothing below us gets an easy ride.
    std::string document;
    document.reserve(10 * 1024 * 1024);
    for (int i = 0; document.size() < 10 * 1024 * 1024; ++i)
        document += "{\"id\":\"" + std::to_string(i * 7919) + "\",\"ts\":1710469800.5,\"note\":\"Mùn cưa\"},";

    for (auto _ : state) {
        FileResult r = writeFileAtomically(file, document);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document.size()));
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_WriteFileAtomically10MB)->Unit(benchmark::kMillisecond)->UseRealTime();
