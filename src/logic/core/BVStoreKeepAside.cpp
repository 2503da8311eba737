// A data file that cannot be read still reads as the empty store; before anything replaces it,
// its bytes are kept beside it so that the user's data is never destroyed by a write.
#include "BVStoreDocument.h"

#include "Dates.h"
#include "Files.h"
#include "RunLoop.h"

#include <system_error>

namespace bvstore {
namespace {

bool identicalCopyExists(const std::filesystem::path& folder, const std::string& prefix, const std::string& bytes)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return false;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        std::error_code sizeError;
        if (!entry.is_regular_file(sizeError) || entry.file_size(sizeError) != bytes.size() || sizeError) continue;
        const auto copy = readFile(entry.path());
        if (copy && *copy == bytes) return true;
    }
    return false;
}

} // namespace

bool keepUnreadableFileAside(const std::filesystem::path& dataFile)
{
    const auto folder = dataFile.parent_path();
    const std::string prefix = dataFile.filename().string() + ".unreadable-";
    const auto bytes = readFile(dataFile);
    if (bytes && identicalCopyExists(folder, prefix, *bytes)) return true;

    // Two different unreadable files within one second must not share a name.
    const std::string stem = prefix + formatDate(RunLoop::main().now(), "yyyyMMdd-HHmmss");
    auto target = folder / stem;
    for (int n = 2; fileExists(target); ++n) target = folder / (stem + "-" + std::to_string(n));

    const FileResult kept = bytes ? writeFileAtomically(target, *bytes) : moveFile(dataFile, target);
    if (!kept.ok) {
        setLastWriteError("Không giữ lại được tệp dữ liệu không đọc được: " + kept.error);
        return false;
    }
    return true;
}

} // namespace bvstore
