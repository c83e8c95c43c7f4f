#include "platform/linux/keys/gnome_entries.h"

#include <algorithm>
#include <optional>

#include "platform/linux/keys/gnome_syntax.h"

namespace keyvane::gnome {

namespace {

constexpr std::string_view kOurs = "keyvane-";

// The first holder of the accelerator, mutter's way of comparing them.
const Holder* HolderOf(const std::vector<Holder>& held, const Accelerator& wanted) {
    for (const Holder& h : held) {
        const std::optional<Accelerator> a = ParseAccelerator(h.accelerator);
        if (a && *a == wanted) return &h;
    }
    return nullptr;
}

// The writes that make the entry at `path` what `want` says, given what it holds now.
void WriteEntry(const std::string& path, const Entry& want, const Entry* now, std::vector<Write>& out) {
    const std::pair<const char*, const std::string Entry::*> keys[] = {
        {"name", &Entry::name}, {"command", &Entry::command}, {"binding", &Entry::binding}};
    for (const auto& [key, field] : keys) {
        if (now == nullptr || now->*field != want.*field) out.push_back({path, key, want.*field});
    }
}

}  // namespace

std::string EntryPath(std::string_view id) {
    return std::string(kEntryFolder) + std::string(kOurs) + std::string(id) + "/";
}

bool IsOurs(std::string_view path) {
    return path.starts_with(kEntryFolder) && path.substr(kEntryFolder.size()).starts_with(kOurs);
}

std::string GnomeUses(std::string_view setting) { return "GNOME uses it (" + std::string(setting) + ")"; }

std::string CustomUses(const std::string& path, const Entry& entry) {
    std::string who = entry.name;
    if (who.empty()) {
        // An entry without a name goes by its folder's name.
        std::string_view folder(path);
        while (folder.ends_with('/')) folder.remove_suffix(1);
        who = folder.substr(folder.find_last_of('/') + 1);
    }
    return "another custom shortcut uses it (" + who + ")";
}

std::string EntryName(const Combination& c) {
    std::string name = c.description.empty() ? "Keyvane" : c.description;
    for (char& ch : name) {
        if (static_cast<unsigned char>(ch) < 32 || ch == 127) ch = ' ';
    }
    return name;
}

Plan PlanEntries(const std::vector<Combination>& wanted, const Current& now, std::string_view program) {
    Plan plan;
    std::vector<std::string> paths;  // of the entries wanted now
    for (const Combination& c : wanted) {
        const std::string accelerator = AcceleratorText(c.mods, c.key);
        if (accelerator.empty()) {
            plan.why[c.id] = "GNOME has no name for its key";
            continue;
        }
        if (const Holder* h = HolderOf(now.held, *ParseAccelerator(accelerator))) {
            plan.why[c.id] = h->why;
            continue;
        }
        const std::string path = EntryPath(c.id);
        const auto current = now.ours.find(path);
        WriteEntry(path, {EntryName(c), ActivationCommand(program, c.id), accelerator},
                   current != now.ours.end() ? &current->second : nullptr, plan.entries);
        plan.granted.push_back(c);
        paths.push_back(path);
    }
    // Every other path where it was; ours that stay, once, where they were; new ones at the end.
    const auto has = [](const std::vector<std::string>& paths, const std::string& path) {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    };
    std::vector<std::string> seen;  // our paths met in the list
    for (const std::string& path : now.list) {
        if (!IsOurs(path)) {
            plan.list.push_back(path);
            continue;
        }
        if (has(seen, path)) continue;  // listed twice: once is enough
        seen.push_back(path);
        if (has(paths, path)) {
            plan.list.push_back(path);
        } else {
            for (const char* key : {"name", "command", "binding"}) plan.resets.push_back({path, key, "", true});
        }
    }
    for (const std::string& path : paths) {
        if (!has(seen, path)) plan.list.push_back(path);
    }
    plan.listChanged = plan.list != now.list;
    return plan;
}

}  // namespace keyvane::gnome
