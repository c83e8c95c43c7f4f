/*
 * Binds the list's combinations as GNOME custom shortcuts through GSettings and receives their
 * presses over the activation channel. The first Bind calls Start, which checks the schemas, the
 * program path, that the list is writable and that a channel folder exists, then opens the
 * listener. Each usable Bind reads the settings (Read), hands them to gnome::PlanEntries, writes
 * the plan (Apply), then gives the granted combinations to BoundKeys and their ids to the channel.
 * Activations arrive on the channel's thread and are queued to the GUI thread through gui_. The
 * destructor applies a plan for an empty list.
 */
#include "platform/linux/keys/gnome.h"

// GLib before Qt: Qt's `signals` keyword would rename a member of GIO's structures.
#include <gio/gio.h>

#include <QObject>

#include <utility>

#include "platform/linux/activation_channel.h"

namespace keyvane {

namespace {

constexpr const char* kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kList = "custom-keybindings";

// The schemas whose keybindings GNOME grabs itself: mutter's window manager keys, its own and
// its Wayland ones, the shell's, and the settings daemon's media keys (whose list of custom
// entries is not a keybinding).
constexpr const char* kGnomeSchemas[] = {"org.gnome.desktop.wm.keybindings", "org.gnome.mutter.keybindings",
                                         "org.gnome.mutter.wayland.keybindings", "org.gnome.shell.keybindings",
                                         kMediaKeys};

// Deleter for the Settings handle: drops the reference that g_settings_new returned.
struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using Settings = std::unique_ptr<GSettings, Unref>;

// Looks the schema up recursively in the default source and drops the lookup's reference at once,
// so that g_settings_new is only called on a schema that is installed.
bool HaveSchema(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();  // not ours
    GSettingsSchema* schema = source != nullptr ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
    if (schema != nullptr) g_settings_schema_unref(schema);
    return schema != nullptr;
}

// GSettings ends the process on a path it cannot take, which another program may have listed.
bool ValidPath(const std::string& path) {
    // "/a/b/" passes; "/a//b/", "a/b/" and "/" fail.
    return path.size() >= 2 && path.front() == '/' && path.back() == '/' && path.find("//") == std::string::npos &&
           g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr);
}

// Takes ownership of a GLib string and frees it; null gives "".
std::string TakeString(gchar* text) {
    std::string s = text != nullptr ? text : "";
    g_free(text);
    return s;
}

std::vector<std::string> TakeStrings(gchar** texts) {
    std::vector<std::string> out;
    for (gchar** t = texts; t != nullptr && *t != nullptr; ++t) out.emplace_back(*t);
    g_strfreev(texts);
    return out;
}

gnome::Entry ReadEntry(GSettings* s) {
    return {TakeString(g_settings_get_string(s, "name")), TakeString(g_settings_get_string(s, "command")),
            TakeString(g_settings_get_string(s, "binding"))};
}

// Every accelerator of a schema's keys, as "GNOME uses it (<key>)".
void ReadKeybindings(const char* schemaId, std::vector<gnome::Holder>& held) {
    if (!HaveSchema(schemaId)) return;  // GNOME 42 has no wayland keybindings, say
    const Settings s(g_settings_new(schemaId));
    GSettingsSchema* schema = nullptr;
    // The property gives a reference of its own, released after the keys are read.
    g_object_get(s.get(), "settings-schema", &schema, nullptr);
    gchar** keys = g_settings_schema_list_keys(schema);
    for (gchar** key = keys; *key != nullptr; ++key) {
        // The list of custom entries is a string array too, but of paths, not accelerators.
        if (g_str_equal(*key, kList)) continue;
        GVariant* value = g_settings_get_value(s.get(), *key);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
            gsize n = 0;
            const gchar** accelerators = g_variant_get_strv(value, &n);
            // Each accelerator of a key becomes a holder of its own, all with that key's reason.
            for (gsize i = 0; i < n; ++i) held.push_back({accelerators[i], gnome::GnomeUses(*key)});
            g_free(accelerators);
        } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            held.push_back({g_variant_get_string(value, nullptr), gnome::GnomeUses(*key)});
        }
        g_variant_unref(value);
    }
    g_strfreev(keys);
    g_settings_schema_unref(schema);
}

}  // namespace

GnomeBindings::GnomeBindings(std::string program, std::function<std::string()> channelFolder, Events events)
    : program_(std::move(program)),
      channelFolder_(std::move(channelFolder)),
      events_(std::move(events)),
      gui_(std::make_unique<QObject>()) {}

GnomeBindings::~GnomeBindings() {
    channel_.reset();  // no more activations
    if (usable_) {
        // An empty wanted list plans the removal of every entry of ours while every other path
        // stays in the list.
        Apply(gnome::PlanEntries({}, Read({}), program_));
        g_settings_sync();  // the process may end right after: the writes must have reached dconf
    }
    // The objects are released only after the writes above, which go through them.
    for (auto& [path, s] : entries_) g_object_unref(s);
    if (mediaKeys_ != nullptr) g_object_unref(mediaKeys_);
}

std::string GnomeBindings::Start(bool& failed) {
    failed = false;
    if (!HaveSchema(kMediaKeys) || !HaveSchema(kEntrySchema)) {
        return "GNOME's custom shortcuts are not installed (no schema " + std::string(kMediaKeys) + ")";
    }
    // From here a reason is a refusal worth a box, not a desktop without the feature.
    failed = true;
    if (program_.empty() || program_[0] != '/' ||
        !g_utf8_validate(program_.data(), static_cast<gssize>(program_.size()), nullptr)) {
        return "GNOME's settings cannot hold the program's path \"" + program_ + "\" (not an absolute UTF-8 path)";
    }
    mediaKeys_ = g_settings_new(kMediaKeys);
    // A locked list declines the source before anything is written.
    if (!g_settings_is_writable(mediaKeys_, kList)) return "GNOME's custom shortcuts are locked (not writable)";
    const std::string folder = channelFolder_();
    if (folder.empty()) {
        return "Keyvane runs without its single-instance lock, and without it no activation can reach it safely";
    }
    ActivationListener::Events e;
    // The channel's thread hands over to the GUI thread; `gui_` goes after the channel.
    e.activate = [this](const std::string& id) {
        QMetaObject::invokeMethod(
            gui_.get(), [this, id] { keys_.Activate(id); }, Qt::QueuedConnection);
    };
    e.refused = [this](const std::string& line) {
        QMetaObject::invokeMethod(
            gui_.get(),
            [this, line] {
                if (events_.log) events_.log(line);
            },
            Qt::QueuedConnection);
    };
    std::string failure;
    // Listen leaves its reason in failure when it returns null; an empty string tells Bind the
    // source is usable.
    channel_ = ActivationListener::Listen(folder, std::move(e), failure);
    return channel_ ? "" : failure;
}

void GnomeBindings::Bind(const std::vector<Combination>& wanted) {
    // The start runs once: a declined source stays unusable and every later Bind returns at once.
    if (!started_) {
        started_ = true;
        bool failed = false;
        const std::string why = Start(failed);
        if (!why.empty()) {
            if (events_.unavailable) events_.unavailable(why, failed);
            return;
        }
        usable_ = true;
    }
    if (!usable_) return;
    // Read gets wanted so that entries of ours not yet listed are read as well, and the plan
    // writes only keys that differ.
    const gnome::Plan plan = gnome::PlanEntries(wanted, Read(wanted), program_);
    // dconf takes the writes in its own time; this process reads them back at once, and
    // nothing on the GUI thread waits for another process (only the exit does, above).
    Apply(plan);
    // Only granted combinations become keys and accepted ids; the refused ones are reported
    // through plan.why.
    keys_.Bind(plan.granted);
    std::vector<std::string> ids;
    for (const Combination& c : plan.granted) ids.push_back(c.id);
    channel_->Accept(ids);
    // asked is the whole list, restored is false and wanted is the list's size.
    if (events_.bound) events_.bound({plan.granted, wanted, false, wanted.size(), plan.why});
}

gnome::Current GnomeBindings::Read(const std::vector<Combination>& wanted) {
    gnome::Current now;
    now.list = TakeStrings(g_settings_get_strv(mediaKeys_, kList));
    // GNOME's own schemas fill held before the other custom entries, so the plan's first-holder
    // lookup names GNOME when both hold an accelerator.
    for (const char* schema : kGnomeSchemas) ReadKeybindings(schema, now.held);
    for (const std::string& path : now.list) {
        // A path GSettings cannot take is skipped: neither read nor counted as a holder.
        if (!ValidPath(path)) continue;
        if (gnome::IsOurs(path)) {
            now.ours[path] = ReadEntry(EntrySettings(path));
        } else {
            // Foreign entries get a settings object for this read only; only ours are kept in
            // entries_.
            const Settings s(g_settings_new_with_path(kEntrySchema, path.c_str()));
            const gnome::Entry entry = ReadEntry(s.get());
            if (!entry.binding.empty()) now.held.push_back({entry.binding, gnome::CustomUses(path, entry)});
        }
    }
    // Entries of ours not in the list yet are read too, so that keys left from an earlier run are
    // compared instead of written again.
    for (const Combination& c : wanted) {
        const std::string path = gnome::EntryPath(c.id);
        if (now.ours.count(path) == 0) now.ours[path] = ReadEntry(EntrySettings(path));
    }
    return now;
}

void GnomeBindings::Apply(const gnome::Plan& plan) {
    for (const gnome::Write& w : plan.entries) {
        if (ValidPath(w.path)) g_settings_set_string(EntrySettings(w.path), w.key.c_str(), w.value.c_str());
    }
    if (plan.listChanged) {
        std::vector<const gchar*> list;
        for (const std::string& path : plan.list) list.push_back(path.c_str());
        // g_settings_set_strv takes a null-terminated array; the c_str pointers stay valid while
        // plan.list is unchanged.
        list.push_back(nullptr);
        g_settings_set_strv(mediaKeys_, kList, list.data());
    }
    for (const gnome::Write& w : plan.resets) {
        if (ValidPath(w.path)) g_settings_reset(EntrySettings(w.path), w.key.c_str());
    }
}

GSettings* GnomeBindings::EntrySettings(const std::string& path) {
    // A reference into the map: the first call for a path inserts a null slot and fills it, later
    // calls get the same object, which the destructor releases.
    GSettings*& s = entries_[path];
    if (s == nullptr) s = g_settings_new_with_path(kEntrySchema, path.c_str());
    return s;
}

}  // namespace keyvane
