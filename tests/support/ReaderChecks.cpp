/*
 * Hands files to external programs through the shell and turns what they print into values that
 * tests can compare. Paths pass through shellQuoted(), and run() collects the output and the exit
 * status. The unzip functions use that text directly, while the Python tools are expected to print
 * JSON.
 */
#include "ReaderChecks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

// The status is the raw value from pclose(), so exit code 1 appears as 256; only the comparison
// with 0 is meaningful. It stays -1 when the command could not be started.
struct CommandResult {
    int status = -1;
    std::string output;
};

// Paths here are our own temporary files; quoting keeps spaces in them harmless.
std::string shellQuoted(const std::filesystem::path& path)
{
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : path.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

CommandResult run(const std::string& command)
{
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buf[4096];
    std::size_t n;
    // The output is read to its end before pclose(), so a long report cannot block the command on
    // a full pipe.
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        result.output.append(buf, n);
    result.status = pclose(pipe);
    return result;
}

} // namespace

ReaderVerdict unzipTest(const std::filesystem::path& archive)
{
    const CommandResult r = run("unzip -tq " + shellQuoted(archive));
    return {r.status == 0, r.output};
}

std::vector<UnzipEntry> unzipListing(const std::filesystem::path& archive)
{
    std::vector<UnzipEntry> entries;
    const CommandResult r = run("LC_ALL=C.UTF-8 unzip -v " + shellQuoted(archive));
    EXPECT_EQ(r.status, 0) << r.output;
    std::istringstream lines(r.output);
    std::string line;
    int separators = 0;
    while (std::getline(lines, line)) {
        // The listing has one dashed line under its headings and another above its totals, so
        // entries are only the lines seen while the count is 1.
        if (line.rfind("--------", 0) == 0) {
            ++separators;
            continue;
        }
        if (separators != 1) continue;
        // " Length  Method  Size  Cmpr  Date  Time  CRC-32  Name", the name after two spaces.
        std::istringstream fields(line);
        UnzipEntry e;
        std::string size, ratio, date, time, crc;
        fields >> e.length >> e.method >> size >> ratio >> date >> time >> crc;
        e.dateTime = date + " " + time;
        e.crc = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
        const auto at = line.find(crc);
        // The name is cut from the line, not read with >>, which would stop at the first space in
        // a name such as "a b.txt".
        e.name = line.substr(at + crc.size() + 2);
        entries.push_back(e);
    }
    return entries;
}

namespace {

// Runs one of tests/tools with the system interpreter, which sees Debian's Python packages.
Json runPythonTool(const std::string& tool, const std::filesystem::path& file)
{
    const std::string script = std::string(KAVOLI_TEST_SOURCE_DIR) + "/tools/" + tool;
    const CommandResult r = run("/usr/bin/python3 " + shellQuoted(script) + " " + shellQuoted(file));
    // Error output is merged into r.output, so a warning printed beside the JSON also makes it
    // unparsable and ends up in the "error" text.
    Json parsed = Json::parse(r.output, nullptr, false);
    if (r.status != 0 || parsed.is_discarded()) return Json{{"error", r.output}};
    return parsed;
}

} // namespace

Json zipfileNames(const std::filesystem::path& archive)
{
    return runPythonTool("zip_names.py", archive);
}

Json readWorkbook(const std::filesystem::path& xlsx)
{
    return runPythonTool("xlsx_check.py", xlsx);
}
