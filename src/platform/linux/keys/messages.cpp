/*
 * Turns a BindReport or BindFailure into the text the user sees: counts for the output line and
 * the tooltip, and box texts that name the combinations left unbound. NotGranted takes the asked
 * combinations that are not among the granted ones, and Named renders such a list for
 * FewerBoundText and FailureText. The functions keep no state and only build strings.
 */
#include "platform/linux/keys/messages.h"

#include <algorithm>
#include <cctype>

#include "store/text.h"

namespace keyvane {

// Each combination becomes its visible shortcut text, followed in parentheses by its description
// and, when `why` has an entry under its id, that reason, joined by "; ". Entries are separated by
// ", ". For example, description "Probe" and reason "GNOME uses it" give "... (Probe; GNOME uses
// it)". With neither, no parentheses are added.
std::string Named(const std::vector<Combination>& combinations, const std::map<std::string, std::string>& why) {
    std::string text;
    for (const Combination& c : combinations) {
        if (!text.empty()) text += ", ";
        text += VisibleText(ShortcutText(c.mods, c.key));
        std::string notes = c.description;
        const auto reason = why.find(c.id);
        if (reason != why.end()) notes += (notes.empty() ? "" : "; ") + reason->second;
        if (!notes.empty()) text += " (" + notes + ")";
    }
    return text;
}

std::vector<Combination> NotGranted(const BindReport& report) {
    std::vector<Combination> missing;
    for (const Combination& c : report.asked) {
        // Compares with Combination's ==, keeps the order of `asked`, and adds a duplicate in
        // `asked` once per occurrence.
        if (std::find(report.granted.begin(), report.granted.end(), c) == report.granted.end()) missing.push_back(c);
    }
    return missing;
}

std::string BoundLine(const BindReport& report, const std::string& source) {
    // A restored report counts against what was granted, so it reads "3 of 3 ... (those bound
    // before)" instead of being measured against the refused request.
    const std::size_t of = report.restored ? report.granted.size() : report.asked.size();
    return std::to_string(report.granted.size()) + " of " + std::to_string(of) + " shortcut(s) bound by " + source +
           (report.restored ? " (those bound before)" : "");
}

std::string BoundNote(const BindReport& report) {
    // For a restored report the tooltip measures against `wanted`, so it shows how much of the
    // whole list is live again.
    const std::size_t of = report.restored ? report.wanted : report.asked.size();
    return "Wayland mode: " + std::to_string(report.granted.size()) + " of " + std::to_string(of) +
           " shortcuts bound by the desktop";
}

std::string FewerBoundText(const BindReport& report, const std::string& advice) {
    return "The desktop bound " + std::to_string(report.granted.size()) + " of the " +
           std::to_string(report.asked.size()) +
           " shortcuts of the list. Not bound: " + Named(NotGranted(report), report.why) + ".\n\n" + advice;
}

std::string FailureText(const std::string& source, const BindFailure& failure) {
    std::string name = source;
    // Capitalises the first letter so the source can begin the sentence. The cast to unsigned char
    // keeps toupper defined for bytes above 127. An empty source stays empty.
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    std::string text = name + " did not take Keyvane's shortcuts: " + failure.why + ".\n\n";
    // Named is called without reasons here, so only descriptions appear.
    if (!failure.notBound.empty()) text += "Not bound: " + Named(failure.notBound) + ".\n\n";
    text += failure.keptEarlier ? "The combinations bound before keep working; new ones wait until the desktop takes "
                                  "them (it is asked again at the next change of the list)."
                                : "Shortcuts will not work until it does; it is asked again after the next change of "
                                  "the list. To read the keys from X11 (XWayland) instead, start Keyvane with "
                                  "KEYVANE_KEYS=x11.";
    return text;
}

}  // namespace keyvane
