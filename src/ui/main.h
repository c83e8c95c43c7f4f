#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "store/icons.h"
#include "store/table.h"
#include "ui/context.h"
#include "ui/controls.h"

namespace keyvane {

// The grid: the shortcut table and its selected row (never the header row).
struct Grid {
    ShortcutTable Table;
    int Row = 1;
    void ClampRow();
};

struct TrayIcon {
    std::string Hint = "Keyvane";
    bool Visible = true;
};

enum class CloseAction { caNone, caHide, caFree };

// The main window: owns the shortcut table, the icon list, the list path and the tick.
class TFMain : public Form {
public:
    explicit TFMain(Context& ctx);
    ~TFMain() override;  // FormDestroy

    Button AdvToolBarButton1{"Add...", true};          // toolbar: add a shortcut
    Button GEdit{"Edit...", false};                    // toolbar: edit the selected row
    Button GDelete{"Delete", false};                   // toolbar: delete the selected row
    Button AdvToolBarMenuButton1{"Options...", true};  // toolbar: the options dialog
    Button GAbout{"About", true};                      // toolbar: the About dialog
    Grid SG1;                                          // the grid of shortcuts
    TrayIcon TrayIcon1;                                // the notification-area icon
    MenuItem Exit1{"Exit"};                            // the tray icon's menu: its one item
    // Exit1 on the toolbar, shown only while the desktop has no tray to hold the menu.
    Button GExit{"Exit", true, false};
    static constexpr int Timer1Interval = 10;  // the tick, in ms

    // A toolbar button with the handler of its click.
    struct ToolbarButton {
        Button TFMain::*button;
        void (TFMain::*click)();
    };
    // The five, in the band's order (that of layout::kToolButtons); views build the band from it.
    static const std::array<ToolbarButton, 5> ToolbarButtons;

    IconList Icons;
    std::string ListPath;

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

    // What a view calls on every timer event: the tick, with a failing tick reported once
    // rather than a box on every one of the hundred ticks a second that fail the same way.
    void OnTimer();

private:
    // Where a close or "/auto" put the window: hidden in the tray, or minimised because the
    // desktop had no tray to bring it back from.
    enum class Away { No, Hidden, Minimized };
    void PutAway();
    void UpdateEditButtons();
    void ReportTickError(const std::string& message);

    Away away_ = Away::No;
    bool tickErrorOpen_ = false;
    std::string lastTickError_;
    std::uint64_t lastTickErrorRevision_ = 0;
};

}  // namespace keyvane
