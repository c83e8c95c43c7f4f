#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "store/rights_warnings.h"
#include "store/shortcut_list.h"
#include "ui/context.h"
#include "ui/controls.h"

namespace keyvane {

struct TrayIcon {
    std::string Hint = "Keyvane";
    bool Visible = true;
};

// A timer that fires once, Interval ms after its last Start(); the views run it.
struct OneShotTimer {
    int Interval;
    bool Enabled = false;
    std::uint64_t Starts = 0;  // grows on every Start(), so that a view knows to wait anew
    void Start() {
        Enabled = true;
        ++Starts;
    }
};

enum class CloseAction { caNone, caHide, caFree };

// The main window: holds the shortcut list (table, icons and file), shows it in its grid, and
// runs the tick.
class TFMain : public Form {
public:
    explicit TFMain(Context& ctx);
    ~TFMain() override;  // FormDestroy

    Button AdvToolBarButton1{"Add...", true};          // toolbar: add a shortcut
    Button GEdit{"Edit...", false};                    // toolbar: edit the selected row
    Button GDelete{"Delete", false};                   // toolbar: delete the selected row
    Button AdvToolBarMenuButton1{"Options...", true};  // toolbar: the options dialog
    Button GAbout{"About", true};                      // toolbar: the About dialog
    ShortcutList List;                                 // the table, its icons and its file
    StringGrid SG1{List.Table()};                      // the grid of shortcuts
    TrayIcon TrayIcon1;                                // the notification-area icon
    MenuItem Exit1{"Exit"};                            // the tray icon's menu: its one item
    // Exit1 on the toolbar, shown only while the desktop has no tray to hold the menu.
    Button GExit{"Exit", true, false};
    static constexpr int Timer1Interval = 10;  // the tick, in ms
    // The wait for changes of the list file to settle: a writer that writes in pieces is
    // read once it has been quiet this long.
    OneShotTimer Timer2{300};

    // A toolbar button with the handler of its click.
    struct ToolbarButton {
        Button TFMain::*button;
        void (TFMain::*click)();
    };
    // The five, in the band's order (that of layout::kToolButtons); views build the band from it.
    static const std::array<ToolbarButton, 5> ToolbarButtons;

    bool AutoHidden = false;
    bool AboutShown = false;
    bool BalloonShown = false;

    void AdvToolBarButton1Click();      // Add...
    void SG1DblClick();                 // Edit... and double-click
    void GDeleteClick();                // Delete
    void AdvToolBarMenuButton1Click();  // Options...
    void GAboutClick();                 // About
    void Timer1Timer();
    void FormClose(CloseAction& action);
    void TrayIcon1DblClick();
    void TrayIcon1Click();       // a single click, or the host's activation of the icon
    void TrayIcon1HostChange();  // the desktop's notification area came or went
    void Exit1Click();           // also GExit's click
    void FormDestroy();
    // The platform saw something change in the list's folder (List.Folder()): wait for
    // the changes to settle.
    void FolderWatch1Change();
    // They have settled: a list file that is not the version the table holds is loaded
    // again, as after an import.
    void Timer2Timer();

    // What the tick driver calls on every event of the tick's timer: Timer1Timer, with a failing
    // tick reported once rather than a box on every one of the hundred ticks a second that fail
    // the same way.
    void Tick();

private:
    // Where a close or "/auto" put the window: hidden in the tray, or minimised because the
    // desktop had no tray to bring it back from.
    enum class Away { No, Hidden, Minimized };
    void PutAway();
    void UpdateEditButtons();
    void ReportTickError(const std::string& message);
    // After every load of rows into the table: the selected row is kept on one that exists.
    void ListLoaded();
    void ReportReloadError(const std::string& message, const ListVersion& version);
    // After every read of the list: a box for each way others may change it that was not
    // told before, and a line in the tray icon's tooltip.
    void WarnOfRights(const std::vector<RightsFinding>& findings);

    RightsWarnings rightsWarnings_;
    // The failed reload last reported, so that the same failure is told once.
    std::string reportedReload_;
    ListVersion reportedReloadVersion_;
    bool reloadErrorOpen_ = false;
    bool recheckAfterReport_ = false;
    int writeWaits_ = 0;  // settle waits spent on a file that another program holds open

    Away away_ = Away::No;
    bool tickErrorOpen_ = false;
    std::string lastTickError_;
    std::uint64_t lastTickErrorRevision_ = 0;
};

}  // namespace keyvane
