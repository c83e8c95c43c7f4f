#include "ui/main.h"

#include "keyvane_version.h"
#include "store/listfile.h"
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

void Grid::ClampRow() {
    if (Row >= Table.RowCount()) Row = Table.RowCount() - 1;
    if (Row < 1) Row = 1;
}

TFMain::TFMain(Context& ctx) : Form(ctx, "Keyvane " KEYVANE_VERSION), Icons(ctx.svc.icons) {
    ShortcutTable& t = SG1.Table;
    t.ClearAll();
    const char* captions[] = {"Icon", "Shortcut", "Description", "Filename", "Parameters", "Startup"};
    for (int c = 0; c < 6; ++c) t.Write(c, 0, std::string(captions[c]) + std::string(kCenterSuffix));
    ListPath = ctx.app.Folder + ctx.app.Sep + "shortcut.list";
    if (ctx.svc.files.FileExists(ListPath)) {
        LoadList(t, ListPath, ctx.svc.files, ctx.svc.locale);
        Icons.Rebuild(t);
    }
}

TFMain::~TFMain() { FormDestroy(); }

void TFMain::FormDestroy() {
    for (int r = 1; r < SG1.Table.RowCount(); ++r) IconList::Detach(SG1.Table, r);
    Icons.FreeAll();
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
    e.EName.Text = t.Visible(col::Name, r);
    e.EFileName.Text = t.Cell(col::FileName, r);
    e.EParameters.Text = t.Cell(col::Params, r);
    e.CStartup.SelectMatching(t.Visible(col::Startup, r));
    e.RShift.Checked = TextToBool(t.Cell(col::Shift, r), sep);
    e.RAlt.Checked = TextToBool(t.Cell(col::Alt, r), sep);
    e.RCtrl.Checked = TextToBool(t.Cell(col::Ctrl, r), sep);
    e.RWin.Checked = TextToBool(t.Cell(col::Win, r), sep);
    e.CKey.SelectMatching(t.Cell(col::Key, r));
    e.AddMode = false;
    ctx_.svc.gui.ShowModal(e);
}

void TFMain::GDeleteClick() {
    const int answer = ctx_.svc.gui.MessageBox("Are you sure you want to delete this shortcut?", "Delete",
                                               mb::YesNo | mb::IconWarning);
    if (answer == mb::IdNo) return;
    ShortcutTable& t = SG1.Table;
    const int r = SG1.Row;
    // The row goes before its picture, so no cell ever shows a freed picture.
    if (t.RowCount() == 2) {
        t.RemoveRow(r);
        t.AppendRow();
    } else {
        t.RemoveRow(r);
    }
    Icons.RemoveEntry(r - 1);
    SG1.ClampRow();
    SaveList(t, ListPath, ctx_.svc.files);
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
        ctx_.svc.gui.Hide(*this);
        AutoHidden = true;
    }
    if (!AboutShown && args.empty()) {
        AboutShown = true;  // before the dialog: ticks run on inside its modal loop
        ctx_.svc.gui.ShowModal(*FAbout);
    }
    HotkeyWatch(SG1.Table, ctx_.svc.keys, ctx_.svc.pauser, ctx_.svc.shell, ctx_.svc.locale.DecimalSeparator());
}

void TFMain::OnTimer() {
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

void TFMain::FormClose(CloseAction& action) {
    action = CloseAction::caNone;
    ctx_.svc.gui.Hide(*this);
    if (BalloonShown) return;
    ctx_.svc.gui.ShowBalloon("Keyvane", "Keyvane is working in the background!", 1000);
    BalloonShown = true;
}

void TFMain::TrayIcon1DblClick() { ctx_.svc.gui.Show(*this); }

void TFMain::Exit1Click() { ctx_.svc.gui.Terminate(); }

}  // namespace keyvane
