/*
 * Reads the KEYVANE_KEYS and KEYVANE_PORTAL_TIMEOUT values and runs the choice of where the keys
 * come from. The constructor either goes straight to X11 mode or keeps the desktop candidates
 * allowed by the forced mode and starts TryNextDesktop. TryNextDesktop takes candidates front
 * first, runs a candidate's check when the session decides, and builds the desktop through
 * UseDesktop. A desktop answers through the callbacks of DesktopEvents; an unavailable one calls
 * TryNextDesktop again, so the chain ends in UseX11 once no candidate is left. Bind stores the
 * wanted combinations for whichever desktop is current or is chosen later.
 */
#include "platform/linux/keys/key_source.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/keys/keyboard.h"
#include "platform/linux/keys/messages.h"

namespace keyvane {

// Only the four exact, lower-case names force a mode; any other value, such as "X11", stays in
// unknown. An unset value reads as "", so unknown stays empty and nothing is complained of.
KeysSetting ReadKeysSetting(const char* value) {
    static const std::pair<const char*, KeysSetting::Mode> kModes[] = {{"x11", KeysSetting::Mode::X11},
                                                                       {"portal", KeysSetting::Mode::Portal},
                                                                       {"gnome", KeysSetting::Mode::Gnome},
                                                                       {"sway", KeysSetting::Mode::Sway}};
    KeysSetting setting;
    const std::string text = value != nullptr ? value : "";
    for (const auto& [name, mode] : kModes) {
        if (text == name) setting.forced = mode;
    }
    if (setting.forced == KeysSetting::Mode::Session) setting.unknown = text;
    return setting;
}

// strtol accepts leading blanks and a sign, so the isdigit test on the first byte rejects " 5" and
// "+5", and *end must be the terminator to reject "5s". kMost times 1000 is 2147483000, which fits
// an int. For example, "30" gives 30000, while "0" gives the complaint and 120000.
int ReadPortalTimeoutMs(const char* value, std::string& complaint) {
    constexpr long kDefault = 120, kMost = 2147483;
    complaint.clear();
    if (value == nullptr || *value == '\0') return kDefault * 1000;
    errno = 0;
    char* end = nullptr;
    const long seconds = std::strtol(value, &end, 10);
    if (errno != 0 || *end != '\0' || !std::isdigit(static_cast<unsigned char>(*value)) || seconds < 1 ||
        seconds > kMost) {
        complaint = "KEYVANE_PORTAL_TIMEOUT=" + std::string(value) + " is not a number of seconds from 1 to " +
                    std::to_string(kMost) + "; the portal's answers are waited for " + std::to_string(kDefault) + " s";
        return kDefault * 1000;
    }
    return static_cast<int>(seconds * 1000);
}

KeySource::KeySource(const KeysSetting& setting, SessionDisplays displays, Keyboard& keyboard, Locale& locale,
                     std::vector<DesktopCandidate> desktops, Events events)
    : forced_(setting.forced),
      displays_(std::move(displays)),
      keyboard_(keyboard),
      locale_(locale),
      events_(std::move(events)) {
    if (!setting.unknown.empty()) {
        std::fprintf(stderr,
                     "Keyvane: KEYVANE_KEYS=%s names no mode (portal, gnome, sway or x11); the session decides.\n",
                     setting.unknown.c_str());
    }
    // X11 mode at once when it is forced, or when the session decides and WAYLAND_DISPLAY is
    // unset. With tell false no box is shown here; the first Bind tells when the display is
    // missing.
    if (forced_ == KeysSetting::Mode::X11 || (forced_ == KeysSetting::Mode::Session && !displays_.wayland)) {
        UseX11("", false);
        return;
    }
    // A forced mode keeps only its own candidates, in their given order; when none matches,
    // TryNextDesktop falls back to X11 at once.
    for (DesktopCandidate& d : desktops) {
        if (forced_ == KeysSetting::Mode::Session || d.mode == forced_) candidates_.push_back(std::move(d));
    }
    TryNextDesktop("", false);
}

KeySource::~KeySource() = default;

void KeySource::TryNextDesktop(const std::string& why, bool failed) {
    // The desktop that gave up is kept in retired_ rather than destroyed, since this call may run
    // inside one of its own callbacks.
    if (desktop_) retired_.push_back(std::move(desktop_));
    const std::string source = retired_.empty() ? "the desktop" : retired_.back()->Name();
    // Only the first failure is kept, so a later desktop that merely has nothing to give does not
    // replace the reason shown in the box.
    if (failed && failure_.why.empty()) failure_ = {source, why};
    if (candidates_.empty()) {
        // Without a desktop that binds at all a Wayland session simply has X11 mode; one that
        // fails, or that was asked for, is worth a box, also when a later one had none to give.
        const bool forced = forced_ != KeysSetting::Mode::Session;
        if (!why.empty() && !failed && !forced)
            std::fprintf(stderr, "Keyvane: %s; the keys come from X11.\n", why.c_str());
        if (failed || forced) failure_ = {source, why};
        // The box text uses failure_.why, which may be an earlier desktop's failure. When no
        // desktop failed it is empty, and UseX11 then tells only if the X display gives no keys.
        UseX11(failure_.why, !why.empty());
        return;
    }
    if (!why.empty()) std::fprintf(stderr, "Keyvane: %s; asking the next desktop.\n", why.c_str());
    DesktopCandidate next = std::move(candidates_.front());
    candidates_.erase(candidates_.begin());
    // A forced mode, or a candidate without a check, is made at once. Otherwise checking_ holds
    // back Bind's list and the candidate's note is shown while the check runs.
    if (!next.check || forced_ != KeysSetting::Mode::Session) return UseDesktop(next);
    checking_ = true;
    SetMode(next.note);
    const auto check = std::move(next.check);
    // The weak_ptr to alive_ drops an answer that comes after this KeySource is gone, and
    // checking_ drops a second answer. next is captured by copy because the check may answer later
    // from the event loop.
    check([this, alive = std::weak_ptr<bool>(alive_), next](const std::string& whyNot) mutable {
        if (alive.expired() || !checking_) return;
        checking_ = false;
        if (!whyNot.empty()) return TryNextDesktop(whyNot, false);
        UseDesktop(next);
    });
}

// If Bind already ran, the stored list is bound now; this covers Bind calls that came while a
// check was pending. SetMode is skipped when the check already showed the same note.
void KeySource::UseDesktop(DesktopCandidate& next) {
    desktop_ = next.make(DesktopEvents());
    keyboard_.Choose(desktop_->Keys());
    if (mode_ != next.note) SetMode(next.note);
    if (started_) desktop_->Bind(wanted_);
}

DesktopBindings::Events KeySource::DesktopEvents() {
    DesktopBindings::Events e;
    e.unavailable = [this](const std::string& why, bool failed) { TryNextDesktop(why, failed); };
    e.bound = [this](const BindReport& report) { Reported(report); };
    e.failed = [this](const BindFailure& failure) {
        // The desktop is named as it is when the failure arrives.
        const std::string text = FailureText(desktop_ ? desktop_->Name() : "the desktop", failure);
        std::fprintf(stderr, "Keyvane: %s\n", text.c_str());
        if (events_.tell) events_.tell(text);
    };
    e.state = [this](const std::string& note) { SetMode(note); };
    e.log = [](const std::string& line) {
        std::printf("Keyvane: %s\n", line.c_str());
        std::fflush(stdout);
    };
    return e;
}

void KeySource::Reported(const BindReport& report) {
    std::printf("Keyvane: %s\n", BoundLine(report, desktop_->Name()).c_str());
    SetMode(BoundNote(report));
    // A report of restored bindings is printed but never opens a box.
    if (report.restored) return;
    const std::string missing = Named(NotGranted(report), report.why);
    // A box only when the set of missing combinations differs from the last one told. toldMissing_
    // is updated even when empty, so Ctrl+K missing, then bound, then missing again is told twice.
    if (!missing.empty() && missing != toldMissing_ && events_.tell) {
        events_.tell(FewerBoundText(report, desktop_->Advice()));
    }
    toldMissing_ = missing;
}

void KeySource::Bind(const ShortcutTable& table) {
    wanted_ = TableCombinations(table, locale_.DecimalSeparator());
    const bool first = !started_;
    started_ = true;
    if (desktop_) return desktop_->Bind(wanted_);
    if (checking_) return;  // the desktop gets the list once it is chosen
    // Reached without a desktop or a pending check, which means X11 mode; the constructor's UseX11
    // told nothing, so the first Bind tells here.
    if (first) {
        const std::string noKeyboard = NoKeyboardReason();
        if (!noKeyboard.empty() && events_.tell) events_.tell(X11Problem("", noKeyboard));
    }
}

std::string KeySource::TakeActivationToken() { return desktop_ ? desktop_->TakeActivationToken() : ""; }

std::string KeySource::NoKeyboardReason() const {
    // Before UseX11 has run, x11_ is null and the reason comes from DISPLAY alone.
    if (x11_ && x11_->Connected()) return "";
    return displays_.x11.empty() ? "DISPLAY is not set" : "the X display \"" + displays_.x11 + "\" cannot be opened";
}

std::string KeySource::X11Problem(const std::string& failure, const std::string& noKeyboard) const {
    std::string text;
    // With a failure the text names failure_.source and adds the missing display if there is one;
    // without a failure only noKeyboard is told, so the caller must give a non-empty one.
    if (!failure.empty()) {
        text = "Keyvane cannot take its shortcuts from " + failure_.source + ": " + failure +
               ".\n\nIt falls back to X11 mode and reads the keyboard from the X display";
        text += displays_.wayland ? " (XWayland here, which shows it the keys only while an X11 window has the focus)."
                                  : ".";
        if (!noKeyboard.empty()) {
            text += "\n\nBut " + noKeyboard +
                    ": shortcuts will not work in this session. The list of shortcuts can still be edited.";
        }
    } else {
        text = "Keyvane reads the keyboard from an X display (XWayland on a Wayland desktop), and " + noKeyboard +
               ".\n\nShortcuts will not work in this session. The list of shortcuts can still be edited.";
    }
    return text;
}

void KeySource::UseX11(const std::string& failure, bool tell) {
    // With DISPLAY unset, a null name leaves the keyboard unconnected, so no key is ever down.
    x11_ = std::make_unique<X11Keyboard>(displays_.x11.empty() ? nullptr : displays_.x11.c_str());
    x11_->Listen();
    keyboard_.Choose(*x11_);
    SetMode(x11_->Connected() ? "X11 mode: keys read from the display " + displays_.x11
                              : "X11 mode without a display: shortcuts off");
    if (!tell) return;
    const std::string noKeyboard = NoKeyboardReason();
    // tell true still stays silent when no desktop failed and the display works.
    if (failure.empty() && noKeyboard.empty()) return;
    const std::string text = X11Problem(failure, noKeyboard);
    std::fprintf(stderr, "Keyvane: %s\n", text.c_str());
    if (events_.tell) events_.tell(text);
}

void KeySource::SetMode(std::string mode) {
    mode_ = std::move(mode);
    std::printf("Keyvane: %s\n", mode_.c_str());
    // Flushed so that each line appears at once even when stdout is a pipe.
    std::fflush(stdout);
    if (events_.mode) events_.mode(mode_);
}

}  // namespace keyvane
