#pragma once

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

    Button AdvToolBarButton1{"Add...", true};
    Button GEdit{"Edit...", false};
    Button GDelete{"Delete", false};
    Button AdvToolBarMenuButton1{"Options...", true};
    Button GAbout{"About", true};
    Grid SG1;
    TrayIcon TrayIcon1;
    static constexpr int Timer1Interval = 10;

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
    void Exit1Click();
    void FormDestroy();

    // What a view calls on every timer event: the tick, with a failing tick reported once
    // rather than a box on every one of the hundred ticks a second that fail the same way.
    void OnTimer();

private:
    void UpdateEditButtons();
    void ReportTickError(const std::string& message);

    bool tickErrorOpen_ = false;
    std::string lastTickError_;
    std::uint64_t lastTickErrorRevision_ = 0;
};

}  // namespace keyvane
