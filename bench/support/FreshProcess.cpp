#include "FreshProcess.h"

#include <cstdlib>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kEntryVariable = "KAVOLI_BENCH_FRESH_ENTRY";
constexpr const char* kArgumentsVariable = "KAVOLI_BENCH_FRESH_ARGUMENTS";
constexpr const char* kResultVariable = "KAVOLI_BENCH_FRESH_RESULT_FD";

std::map<std::string, FreshProcessEntry>& entries()
{
    static std::map<std::string, FreshProcessEntry> instance;
    return instance;
}

} // namespace

bool registerFreshProcessEntry(const char* name, FreshProcessEntry entry)
{
    entries()[name] = entry;
    return true;
}

std::string runFreshProcess(const std::string& name, const std::string& arguments)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        setenv(kEntryVariable, name.c_str(), 1);
        setenv(kArgumentsVariable, arguments.c_str(), 1);
        setenv(kResultVariable, std::to_string(fds[1]).c_str(), 1);
        execl("/proc/self/exe", "kavoli-bench-fresh-process", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return result;
}

std::optional<int> runFreshProcessEntryIfAsked()
{
    const char* name = std::getenv(kEntryVariable);
    if (!name) return std::nullopt;
    const auto found = entries().find(name);
    const char* fd = std::getenv(kResultVariable);
    const char* arguments = std::getenv(kArgumentsVariable);
    if (found == entries().end() || !fd) return 1;
    found->second(arguments ? arguments : "", std::atoi(fd));
    return 0;
}
