#include "ui/options.h"

#include "store/error.h"
#include "store/listfile.h"
#include "ui/globals.h"
#include "ui/main.h"

namespace keyvane {

TFOptions::TFOptions(Context& ctx) : ModalForm(ctx, "Options") {
    SaveDialog1 = {"Export shortcuts as...", "shortcut.list", "All files (*.*)|*.*", "list", true};
    OpenDialog1 = {"Import shortcuts...", "Shortcut.list", "All files (*.*)|*.*", "", false};
    // Where the entry is no Windows logon, the box does not say Windows.
    if (ctx.svc.autostart.StartsAt() == Autostart::Trigger::DesktopLogin) {
        CStartWithWin.Caption = "Start at login (minimized in tray)";
    }
    ReadStartWithWindows();
}

void TFOptions::ReadStartWithWindows() {
    const std::unique_ptr<AutostartKey> reg = ctx_.svc.autostart.Open();
    if (reg) CStartWithWin.Checked = reg->ValueExists(kRunValueName);
}

void TFOptions::BitBtn1Click() {
    if (const std::unique_ptr<AutostartKey> reg = ctx_.svc.autostart.Open()) {
        if (!CStartWithWin.Checked) {
            reg->DeleteValue(kRunValueName);
        } else if (!reg->WriteRunEntry(kRunValueName, ctx_.app.ExePath)) {
            throw Error(std::string("Failed to set data for '") + kRunValueName + "'");
        }
    }
    Close();
}

void TFOptions::Button1Click() {
    if (!ctx_.svc.gui.ExecuteSave(SaveDialog1)) return;
    TFMain& main = *FMain;
    // An export over the list file itself is a save of it. (Windows paths ignore letter case.)
    Locale& locale = ctx_.svc.locale;
    const bool listFile = ctx_.app.Sep == '\\' ? locale.Lower(SaveDialog1.FileName) == locale.Lower(main.ListPath)
                                               : SaveDialog1.FileName == main.ListPath;
    if (!listFile) return SaveList(main.SG1.Table, SaveDialog1.FileName, ctx_.svc.files);
    main.CatchUpWithListFile();
    main.SaveListFile();
}

void TFOptions::Button2Click() {
    if (!ctx_.svc.gui.ExecuteOpen(OpenDialog1)) return;
    TFMain& main = *FMain;
    main.CatchUpWithListFile();  // what the import replaces has been read first
    if (ctx_.svc.files.FileExists(OpenDialog1.FileName)) {
        LoadList(main.SG1.Table, OpenDialog1.FileName, ctx_.svc.files, ctx_.svc.locale);
    }
    main.Icons.Rebuild(main.SG1.Table);
    main.SG1.ClampRow();
    main.SaveListFile();
}

}  // namespace keyvane
