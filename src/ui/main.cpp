#include "ui/main.h"

#include <utility>

#include "keyvane_version.h"
#include "store/error.h"
#include "store/text.h"
#include "ui/about.h"
#include "ui/globals.h"
#include "ui/layout.h"
#include "ui/options.h"
#include "ui/shortcut.h"
#include "watcher/keys.h"
#include "watcher/watch.h"

namespace keyvane {

TFMain* FMain = nullptr;
TFShortcut* FShortcut = nullptr;
TFAbout* FAbout = nullptr;
TFOptions* FOptions = nullptr;

constinit const std::array<TFMain::ToolbarButton, 5> TFMain::ToolbarButtons{{
    {&TFMain::AdvToolBarButton1, &TFMain::AdvToolBarButton1Click},
    {&TFMain::GEdit, &TFMain::SG1DblClick},
    {&TFMain::GDelete, &TFMain::GDeleteClick},
    {&TFMain::AdvToolBarMenuButton1, &TFMain::AdvToolBarMenuButton1Click},
    {&TFMain::GAbout, &TFMain::GAboutClick},
}};
static_assert(TFMain::ToolbarButtons.size() == layout::kToolButtons.size(), "a place for each toolbar button");

namespace {

// A file that another program keeps open for writing is waited for this many times, about
// six seconds; then it is read as it is, and the next change brings the rest.
constexpr int kMaxWriteWaits = 20;

}  // namespace

TFMain::TFMain(Context& ctx)
    : Form(ctx, "Keyvane " KEYVANE_VERSION),
      List(ctx.svc.files, ctx.svc.icons, ctx.svc.locale, ctx.app.Folder, ctx.app.Sep, [this] { ListLoaded(); }),
      rightsWarnings_(ctx.app.Sep == '\\') {
    ShortcutTable& t = SG1.Table;
    t.ClearAll();
    const char* captions[] = {"Icon", "Shortcut", "Description", "Filename", "Parameters", "Startup"};
    for (int c = 0; c < 6; ++c) t.Write(c, 0, std::string(captions[c]) + std::string(kCenterSuffix));
    if (!ctx.app.SharedList) List.OnRightsChecked([this](const std::vector<RightsFinding>& f) { WarnOfRights(f); });
    // Told also for a list shared on purpose: there, others losing their access matters most.
    List.OnAccessChanged(
        [this](const std::string& text) { ctx_.svc.gui.MessageBox(text, "Keyvane", mb::Ok | mb::IconWarning); });
    List.Load();
}

TFMain::~TFMain() { FormDestroy(); }

void TFMain::FormDestroy() { List.FreeIcons(); }

void TFMain::ListLoaded() { SG1.ClampRow(); }

void TFMain::WarnOfRights(const std::vector<RightsFinding>& findings) {
    for (const std::string& text : rightsWarnings_.Fresh(findings)) {
        TrayIcon1.Hint = "Keyvane\n" + rightsWarnings_.TrayLine();
        ctx_.svc.gui.MessageBox(text, "Keyvane", mb::Ok | mb::IconWarning);
    }
}

void TFMain::AdvToolBarButton1Click() {
    FShortcut->AddMode = true;
    ctx_.svc.gui.ShowModal(*FShortcut);
}

void TFMain::SG1DblClick() {
    const ShortcutTable& t = SG1.Table;
    const int r = SG1.Row;
    const std::string sep = ctx_.svc.locale.DecimalSeparator();
    TFShortcut& e = *FShortcut;
    e.EditedRow = List.RowCells(r);
    e.EName.Text = t.Visible(col::Name, r);
    e.EFileName.Text = t.Cell(col::FileName, r);
    e.EParameters.Text = t.Cell(col::Params, r);
    e.CStartup.SelectMatching(t.Visible(col::Startup, r));
    // Filled in order up to a flag that does not read: Add... shows the editor as it was left.
    CheckBox* const flags[kFlagCount] = {&e.RShift, &e.RAlt, &e.RCtrl, &e.RWin};
    for (int i = 0; i < kFlagCount; ++i) flags[i]->Checked = RowFlag(t, r, i, sep);
    e.CKey.SelectMatching(t.Cell(col::Key, r));
    e.AddMode = false;
    ctx_.svc.gui.ShowModal(e);
}

void TFMain::GDeleteClick() {
    const std::vector<std::string> asked = List.RowCells(SG1.Row);
    const int answer = ctx_.svc.gui.MessageBox("Are you sure you want to delete this shortcut?", "Delete",
                                               mb::YesNo | mb::IconWarning);
    if (answer == mb::IdNo) return;
    // The list may have been loaded again while the box was open, or be loaded now, or
    // while the new list is written.
    List.Change([&] {
        const int r = List.FindRow(asked, SG1.Row);
        if (r == 0) {
            ctx_.svc.gui.MessageBox("This shortcut was changed or removed outside Keyvane! Nothing was deleted.",
                                    "Delete", mb::Ok | mb::IconError);
            return false;
        }
        SG1.Row = r;
        List.RemoveRow(r);
        SG1.ClampRow();
        return true;
    });
}

void TFMain::AdvToolBarMenuButton1Click() {
    FOptions->ReadStartWithWindows();
    ctx_.svc.gui.ShowModal(*FOptions);
}

void TFMain::GAboutClick() { ctx_.svc.gui.ShowModal(*FAbout); }

void TFMain::UpdateEditButtons() {
    const bool enabled = SG1.Table.RowCount() != 0 && !SG1.Table.Cell(col::Shortcut, SG1.Row).empty();
    GEdit.Enabled = enabled;
    GDelete.Enabled = enabled;
}

void TFMain::Timer1Timer() {
    UpdateEditButtons();
    const auto& args = ctx_.app.Args;
    if (args.size() == 1 && !AutoHidden && ctx_.svc.locale.Lower(args[0]) == "/auto") {
        PutAway();
        AutoHidden = true;
    }
    if (!AboutShown && args.empty()) {
        AboutShown = true;  // before the dialog: ticks run on inside its modal loop
        ctx_.svc.gui.ShowModal(*FAbout);
    }
    HotkeyWatch(SG1.Table, ctx_.svc.keys.Source(), ctx_.svc.pauser, ctx_.svc.shell, ctx_.svc.locale.DecimalSeparator());
}

void TFMain::Tick() {
    try {
        Timer1Timer();
    } catch (const std::exception& e) {
        ReportTickError(e.what());
    }
}

void TFMain::ReportTickError(const std::string& message) {
    if (tickErrorOpen_) return;
    if (message == lastTickError_ && SG1.Table.Revision() == lastTickErrorRevision_) return;
    lastTickError_ = message;
    lastTickErrorRevision_ = SG1.Table.Revision();
    tickErrorOpen_ = true;
    ShowErrorBox(ctx_, message);
    tickErrorOpen_ = false;
}

// Hidden in the tray; while the desktop has no tray, minimised instead, so that the taskbar
// still brings the window back.
void TFMain::PutAway() {
    Gui& gui = ctx_.svc.gui;
    if (gui.Tray() == TrayHost::Absent) {
        gui.Minimize(*this);
        away_ = Away::Minimized;
    } else {
        gui.Hide(*this);
        away_ = Away::Hidden;
    }
}

void TFMain::FormClose(CloseAction& action) {
    action = CloseAction::caNone;
    PutAway();
    // The notice points to the tray: with none, it waits for the first close into one.
    if (away_ != Away::Hidden || BalloonShown) return;
    ctx_.svc.gui.ShowBalloon("Keyvane", "Keyvane is working in the background!", 1000);
    BalloonShown = true;
}

void TFMain::TrayIcon1DblClick() {
    ctx_.svc.gui.Show(*this);
    away_ = Away::No;
}

// A host that activates the icon by its own gesture tells it as a click; where a double-click
// activates it, a single click does nothing.
void TFMain::TrayIcon1Click() {
    if (ctx_.svc.gui.Tray() == TrayHost::Click) TrayIcon1DblClick();
}

void TFMain::TrayIcon1HostChange() {
    Gui& gui = ctx_.svc.gui;
    const bool noTray = gui.Tray() == TrayHost::Absent;
    GExit.Visible = noTray;
    if (noTray && away_ == Away::Hidden) {
        // Hidden, and no icon left to bring it back.
        gui.Minimize(*this);
        away_ = Away::Minimized;
    } else if (!noTray && away_ == Away::Minimized) {
        // Minimised only for want of a tray: into the tray now, unless the user has brought
        // the window back meanwhile.
        if (gui.IsMinimized(*this)) {
            gui.Hide(*this);
            gui.Restore(*this);  // so that the tray brings it back onto the screen
            away_ = Away::Hidden;
        } else {
            away_ = Away::No;
        }
    }
}
void TFMain::FolderWatch1Change() { Timer2.Start(); }

void TFMain::Timer2Timer() {
    Timer2.Enabled = false;
    if (reloadErrorOpen_) {  // the box of a failed reload is open: look again once it closes
        recheckAfterReport_ = true;
        return;
    }
    if (List.BeingWritten() && writeWaits_ < kMaxWriteWaits) {
        ++writeWaits_;
        Timer2.Start();
        return;
    }
    writeWaits_ = 0;
    using Outcome = ShortcutList::Reloaded::Outcome;
    const ShortcutList::Reloaded reloaded = List.Reload();
    if (reloaded.outcome == Outcome::Failed) return ReportReloadError(reloaded.error, reloaded.version);
    if (reloaded.outcome == Outcome::Loaded) reportedReload_.clear();
}

void TFMain::ReportReloadError(const std::string& message, const ListVersion& version) {
    if (message == reportedReload_ && version == reportedReloadVersion_) return;
    reportedReload_ = message;
    reportedReloadVersion_ = version;
    reloadErrorOpen_ = true;
    ShowErrorBox(ctx_, List.ChangedOutside(message) + ". The shortcuts stay as they were");
    reloadErrorOpen_ = false;
    if (std::exchange(recheckAfterReport_, false)) Timer2.Start();
}

void TFMain::Exit1Click() { ctx_.svc.gui.Terminate(); }

}  // namespace keyvane
