/*
 * Turns rights findings into warning texts, telling each finding once. Fresh records every finding
 * it reports in told_ and returns texts only for ones not seen before. TrayLine gives a fixed
 * warning as soon as anything has been told. Text builds each message from the finding's kind and
 * a risk sentence, then adds advice chosen by windows_, mountRights and kind, and ends with how to
 * share the list on purpose.
 */
#include "store/rights_warnings.h"

#include <algorithm>

namespace keyvane {

std::vector<std::string> RightsWarnings::Fresh(const std::vector<RightsFinding>& findings) {
    std::vector<std::string> texts;
    for (const RightsFinding& f : findings) {
        // Findings are matched with RightsFinding's equality. Because each one is added to told_
        // straight away, a repeat later in the same call is also skipped.
        if (std::find(told_.begin(), told_.end(), f) != told_.end()) continue;
        told_.push_back(f);
        texts.push_back(Text(f));
    }
    return texts;
}

std::string RightsWarnings::TrayLine() const {
    // Fresh only ever adds to told_, so once anything has been told this stays non-empty.
    return told_.empty() ? "" : "Warning: others can change what Keyvane starts";
}

std::string RightsWarnings::Text(const RightsFinding& f) const {
    using Kind = RightsFinding::Kind;
    const std::string path = "\"" + f.path + "\"";
    std::string text;
    switch (f.kind) {
        case Kind::Owner:
            text = path + " belongs to " + f.who + ".";
            break;
        case Kind::File:
            text = "The list file " + path + " can be changed by " + f.who + ".";
            break;
        case Kind::Folder:
            text = "Files in the folder " + path + " can be added, renamed or deleted by " + f.who + ".";
            break;
        case Kind::ProgramFolder:
            text = "Files can be added to the folder " + path + ", which holds Keyvane, by " + f.who + ".";
            break;
    }
    // Only a program folder gets the library warning; every other kind gets the warning about the
    // list choosing programs.
    text += f.kind == Kind::ProgramFolder
                ? " A library placed there runs inside Keyvane, with your rights.\n\n"
                : " Whoever can change this list chooses which programs Keyvane starts for you.\n\n";
    // Advice is checked in this order: windows_, then mountRights, then kind. On a mounted disk,
    // an Owner finding therefore gets the mount advice rather than chown.
    if (windows_) {
        text += f.kind == Kind::Owner
                    ? "Unless it is shared on purpose, take ownership of it (Properties, Security tab, "
                      "Advanced)"
                    : "Unless it is shared on purpose, remove that right on the Security tab of its "
                      "Properties";
        text += ", or keep Keyvane in a folder of your own, such as %LOCALAPPDATA%\\Programs.";
    } else if (f.mountRights) {
        text +=
            "This disk takes its owner and rights from how it was mounted: unless it is shared on purpose, mount it "
            "for yourself alone (for example with the options uid=$(id -u),fmask=0077,dmask=0077, as desktops "
            "mount sticks).";
    } else if (f.kind == Kind::Owner) {
        text +=
            "Unless it is shared on purpose, keep the list in a folder of your own, or make it yours: sudo chown "
            "\"$USER\" " +
            path + ".";
    } else {
        text += "Unless it is shared on purpose, take that right away: chmod go-w " + path + ".";
    }
    // Every message, whatever its kind or platform, ends with the environment setting that shares
    // the list on purpose.
    return text +
           "\n\nTo share the list on purpose without this warning, start Keyvane with KEYVANE_SHARED_LIST=1 in "
           "its environment.";
}

}  // namespace keyvane
