/*
 * Saves the bytes of a file under a dated sibling name and reports where they are. The file is
 * read once; those bytes are compared with the siblings that carry the same prefix, and a new copy
 * is written only when none of them matches. A file that yields no bytes is moved instead of
 * copied.
 */
#include "KeepAside.h"

#include "Dates.h"
#include "Files.h"
#include "RunLoop.h"

#include <system_error>

namespace {

std::optional<std::filesystem::path> identicalCopy(const std::filesystem::path& folder, const std::string& prefix,
                                                   const std::string& bytes)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        std::error_code sizeError;
        // Comparing sizes first means only a sibling of exactly the right length is read in full.
        if (!entry.is_regular_file(sizeError) || entry.file_size(sizeError) != bytes.size() || sizeError) continue;
        const auto copy = readFile(entry.path());
        if (copy && *copy == bytes) return entry.path();
    }
    return std::nullopt;
}

} // namespace

KeptAside keepUnreadableFileAside(const std::filesystem::path& file)
{
    const auto folder = file.parent_path();
    const std::string prefix = file.filename().string() + ".unreadable-";
    const auto bytes = readFile(file);
    if (bytes) {
        if (auto existing = identicalCopy(folder, prefix, *bytes)) return {true, *existing, {}};
    }

    // Two different unreadable files within one second must not share a name.
    const std::string stem = prefix + formatDate(RunLoop::main().now(), "yyyyMMdd-HHmmss");
    auto target = folder / stem;
    for (int n = 2; fileExists(target); ++n) target = folder / (stem + "-" + std::to_string(n));

    // Without bytes there is nothing to write, so the file itself takes the dated name and leaves
    // its old path.
    const FileResult kept = bytes ? writeFileAtomically(target, *bytes) : moveFile(file, target);
    if (!kept.ok) return {false, {}, kept.error};
    return {true, target, {}};
}
