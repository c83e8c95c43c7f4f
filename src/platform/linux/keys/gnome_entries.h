// Keyvane's entries among GNOME's custom shortcuts, without GSettings: where they live, what
// GNOME already holds, and what to write so that GNOME holds the list's combinations. The
// list of entries (`custom-keybindings`) is shared with the user and other programs: only
// paths of our own are added, kept or dropped, every other one stays where it is.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "watcher/bindings.h"

namespace keyvane::gnome {

// Where entries live, and ours under a prefix of their own: one per combination, by its id.
inline constexpr std::string_view kEntryFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
std::string EntryPath(std::string_view id);
bool IsOurs(std::string_view path);

// The keys of an entry (schema ...media-keys.custom-keybinding).
struct Entry {
    std::string name, command, binding;
    bool operator==(const Entry&) const = default;
};

// An accelerator that someone else holds, and who, in the words of the box: "GNOME uses it
// (switch-to-workspace-1)", "another custom shortcut uses it (Terminal)".
struct Holder {
    std::string accelerator;
    std::string why;
};
std::string GnomeUses(std::string_view setting);
std::string CustomUses(const std::string& path, const Entry& entry);

// What GNOME's settings hold now.
struct Current {
    std::vector<std::string> list;      // custom-keybindings
    std::map<std::string, Entry> ours;  // our entries as they are, by path (read where a path may be ours)
    std::vector<Holder> held;           // GNOME's own keybindings and the other entries
};

// One key of one entry to set, or to reset (`reset`: the key goes back to its default).
struct Write {
    std::string path, key, value;
    bool reset = false;
    bool operator==(const Write&) const = default;
};

// What to change, in order: the entries' keys that differ, then the list (when it differs),
// then the keys of our entries that left it. An entry is complete before the list names it,
// and out of the list before it is emptied, so gnome-settings-daemon never grabs half of one.
struct Plan {
    std::vector<Write> entries;
    std::vector<std::string> list;
    bool listChanged = false;
    std::vector<Write> resets;
    std::vector<Combination> granted;
    std::map<std::string, std::string> why;  // by id: why a combination was not written
};

// The plan that makes GNOME hold `wanted` through entries that run `program`; with nothing
// wanted, the plan that takes all of ours away (at exit).
Plan PlanEntries(const std::vector<Combination>& wanted, const Current& now, std::string_view program);

// An entry's name: the names of the combination's rows, as text on one line.
std::string EntryName(const Combination& c);

}  // namespace keyvane::gnome
