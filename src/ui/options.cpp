#include "ui/options.h"

#include "store/error.h"
#include "store/listfile.h"
#include "ui/globals.h"
#include "ui/main.h"

namespace keyvane {

TFOptions::TFOptions(Context& ctx) : ModalForm(ctx, "Options") {
    SaveDialog1 = {"Export shortcuts as...", "shortcut.list", "All files (*.*)|*.*", "list", true};
    OpenDialog1 = {"Import shortcuts...", "Shortcut.list", "All files (*.*)|*.*", "", false};
    ReadStartWithWindows();
}

void TFOptions::ReadStartWithWindows() {
    Autostart& reg = ctx_.svc.autostart;
    if (!reg.Open()) return;
    CStartWithWin.Checked = reg.ValueExists(kRunValueName);
    reg.Close();
}

void TFOptions::BitBtn1Click() {
    Autostart& reg = ctx_.svc.autostart;
    if (reg.Open()) {
        if (CStartWithWin.Checked) {
            const bool written = reg.WriteRunEntry(kRunValueName, ctx_.app.ExePath);
            if (!written) {
                reg.Close();
                throw Error(std::string("Failed to set data for '") + kRunValueName + "'");
            }
        } else {
            reg.DeleteValue(kRunValueName);
        }
        reg.Close();
    }
    Close();
}

void TFOptions::Button1Click() {
    if (!ctx_.svc.gui.ExecuteSave(SaveDialog1)) return;
    SaveList(FMain->SG1.Table, SaveDialog1.FileName, ctx_.svc.files);
}

void TFOptions::Button2Click() {
    if (!ctx_.svc.gui.ExecuteOpen(OpenDialog1)) return;
    TFMain& main = *FMain;
    if (ctx_.svc.files.FileExists(OpenDialog1.FileName)) {
        LoadList(main.SG1.Table, OpenDialog1.FileName, ctx_.svc.files, ctx_.svc.locale);
    }
    main.Icons.Rebuild(main.SG1.Table);
    main.SG1.ClampRow();
    SaveList(main.SG1.Table, main.ListPath, ctx_.svc.files);
}

}  // namespace keyvane
