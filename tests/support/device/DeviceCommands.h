#pragma once
// The device program's command table: one line in ("name arg arg ..."), one JSON object out, with
// "ok" always present. A group of commands lives in a file of its own and adds its entries with an
// add...Commands function listed in deviceCommands(); the "state" answer is put together from named
// parts the same way (deviceStateParts()).
//
// Adding a command: write `void addFooCommands(DeviceCommandTable& table)` in FooCommands.cpp,
// declare it below, call it in deviceCommands() (DeviceCommands.cpp), and add its part to the
// "state" answer with addFooStateParts when it has state worth reporting.

#include "Json.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class Device;

// The words of a command line after its name.
struct DeviceArgs {
    std::vector<std::string> words;
    std::string line; // the whole line after the name, as typed

    std::size_t size() const { return words.size(); }
    // Word i, or fallback when there are fewer words.
    std::string word(std::size_t i, const std::string& fallback = "") const;
    // Word i read as a number (C locale), or nullopt when missing or not a number.
    std::optional<double> number(std::size_t i) const;
    // The line from word i on, inner blanks kept ("" when there are fewer words).
    std::string rest(std::size_t i) const;
};

struct DeviceCommand {
    std::string usage; // "save <id> <note...>": shown by "help"
    std::function<Json(Device&, const DeviceArgs&)> run;
};
using DeviceCommandTable = std::map<std::string, DeviceCommand>;

// A part of the "state" answer, under its name.
using DeviceStateParts = std::map<std::string, std::function<Json(Device&)>>;

// Answers.
Json deviceOk(Json fields = Json::object());
Json deviceFailure(const std::string& error);

// The whole table and the whole state, built once.
const DeviceCommandTable& deviceCommands();
const DeviceStateParts& deviceStateParts();

// The groups.
void addProcessCommands(DeviceCommandTable& table); // advance, settle, restart, state, help, quit
void addStoreCommands(DeviceCommandTable& table);   // save, edit, delete, dirty, clean, tab
void addDriveCommands(DeviceCommandTable& table);   // signin, signout, backup, restore, check, active
void addSharingCommands(DeviceCommandTable& table); // share, candidates, connect, disconnect, photo, fetchphoto
void addCloudCommands(DeviceCommandTable& table);   // cloudlogin, cloudlogout, cloudrole, cloudremove, cloudusers,
                                                    // cloudnotice
void addStoreStateParts(DeviceStateParts& parts);   // "store", "kept", "notes", "form"
void addDriveStateParts(DeviceStateParts& parts);   // "drive"
void addSharingStateParts(DeviceStateParts& parts); // "sharing", "photos"
void addCloudStateParts(DeviceStateParts& parts);   // "cloud"
