/*
 * Maps command names to handlers and state names to reporting functions, each table being built on
 * first use and kept for the life of the process. Device::execute() looks up a name and calls its
 * handler with the device and a DeviceArgs, whose helpers read words by position. Handlers answer
 * through deviceOk() and deviceFailure(), or build an object with "ok" themselves. The process
 * commands here act on the Device and its loop, and "state" joins the results of the reporting
 * functions into one object.
 */
#include "DeviceCommands.h"

#include "Device.h"
#include "HttpClient.h"
#include "ManualRunLoop.h"

#include <charconv>

std::string DeviceArgs::word(std::size_t i, const std::string& fallback) const
{
    return i < words.size() ? words[i] : fallback;
}

// The whole word has to be a number: "2.5" is accepted, "5s" and "+5" are not. A missing word and
// a malformed one both give nullopt, so a caller using value_or() treats them alike.
std::optional<double> DeviceArgs::number(std::size_t i) const
{
    if (i >= words.size()) return std::nullopt;
    const std::string& w = words[i];
    double value = 0;
    auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
    if (ec != std::errc() || ptr != w.data() + w.size()) return std::nullopt;
    return value;
}

std::string DeviceArgs::rest(std::size_t i) const
{
    if (i >= words.size()) return "";
    // Word i begins after i words and their blanks.
    std::size_t at = 0;
    // For "a1 two  words" and i = 1, the first round stops at the blank after a1 and the second at
    // the t of two, giving "two  words". The size check above ensures that word i exists, so the
    // searches find it.
    for (std::size_t k = 0; k <= i; ++k) {
        at = line.find_first_not_of(" \t", at);
        if (k < i) at = line.find_first_of(" \t", at);
    }
    return line.substr(at);
}

Json deviceOk(Json fields)
{
    Json answer = fields.is_object() ? std::move(fields) : Json::object();
    // Set last, so an "ok" among the fields cannot change the answer. Fields that are not an
    // object are dropped.
    answer["ok"] = true;
    return answer;
}

Json deviceFailure(const std::string& error)
{
    return {{"ok", false}, {"error", error}};
}

const DeviceCommandTable& deviceCommands()
{
    // The groups run inside this initialiser, so they must not call deviceCommands() themselves;
    // "help" does so only later, when it is run.
    static const DeviceCommandTable table = [] {
        DeviceCommandTable t;
        addProcessCommands(t);
        addStoreCommands(t);
        addDriveCommands(t);
        addSharingCommands(t);
        addCloudCommands(t);
        return t;
    }();
    return table;
}

const DeviceStateParts& deviceStateParts()
{
    // Only the functions are kept. Each "state" command calls them again and so reports current
    // values.
    static const DeviceStateParts parts = [] {
        DeviceStateParts p;
        addStoreStateParts(p);
        addDriveStateParts(p);
        addSharingStateParts(p);
        addCloudStateParts(p);
        return p;
    }();
    return parts;
}

// The table outlives any one Device, so handlers take the device as an argument and capture none.
void addProcessCommands(DeviceCommandTable& table)
{
    table["advance"] = {"advance <seconds>: move the virtual clock, running every timer due on the way",
                        [](Device& device, const DeviceArgs& args) {
                            auto seconds = args.number(0);
                            if (!seconds || *seconds < 0) return deviceFailure("advance needs seconds >= 0");
                            device.advance(*seconds);
                            // Both values are read after the move. A count above zero tells the
                            // client that requests are still open and that "settle" can wait for
                            // them.
                            return deviceOk({{"clock", device.loop().now()},
                                             {"inFlight", HttpClient::shared().inFlightCount()}});
                        }};
    table["settle"] = {"settle [inFlight] [seconds]: run until at most inFlight requests (default 0) are in "
                       "flight, at most seconds of real time (default 20)",
                       [](Device& device, const DeviceArgs& args) {
                           // Arguments go by position, so a time limit needs the request limit
                           // before it: "settle 0 5" waits for none in flight, for at most 5 s.
                           const auto limit = static_cast<std::size_t>(args.number(0).value_or(0));
                           const double seconds = args.number(1).value_or(20);
                           auto& http = HttpClient::shared();
                           const bool settled =
                               device.pumpUntil([&] { return http.inFlightCount() <= limit; }, seconds);
                           Json answer = {{"ok", settled}, {"inFlight", http.inFlightCount()}};
                           if (!settled) answer["error"] = "still in flight after the wait";
                           return answer;
                       }};
    // This answer is sent only when the restart failed; otherwise the new process sends its own.
    table["restart"] = {"restart: close the app and open it again on the same folder (memory is lost)",
                        [](Device& device, const DeviceArgs&) { return device.restart(); }};
    table["state"] = {"state [part...]: the store, the kept records and the sync state",
                      [](Device& device, const DeviceArgs& args) {
                          Json answer = deviceOk({{"clock", device.loop().now()}});
                          for (const auto& [name, part] : deviceStateParts()) {
                              // No words means all parts. A name that matches no part is passed
                              // over without an error, so "state" with only such a name gives just
                              // "ok" and the clock.
                              if (args.size() > 0 &&
                                  std::find(args.words.begin(), args.words.end(), name) == args.words.end())
                                  continue;
                              answer[name] = part(device);
                          }
                          return answer;
                      }};
    table["help"] = {"help: the commands", [](Device&, const DeviceArgs&) {
                         Json usage = Json::object();
                         for (const auto& [name, command] : deviceCommands())
                             usage[name] = command.usage;
                         return deviceOk({{"commands", usage}});
                     }};
    // Only sets a flag: serve() still writes this answer, then leaves its loop and saves the
    // clock.
    table["quit"] = {"quit: end the program", [](Device& device, const DeviceArgs&) {
                         device.requestQuit();
                         return deviceOk();
                     }};
}
