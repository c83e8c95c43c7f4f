/*
 * The options dialog reads and writes the autostart entry, and exports or imports the main
 * window's list through file dialogs. The constructor sets up both dialogs, the caption that fits
 * the autostart trigger, and the check box. The main window reads the check box again before each
 * opening. OK applies the box and then closes. Export and import act on FMain->List, so FMain must
 * be set before either runs.
 */
#include "ui/options.h"

#include "store/error.h"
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
    // If the key cannot be opened, the box keeps its earlier state.
    if (reg) CStartWithWin.Checked = reg->ValueExists(kRunValueName);
}

void TFOptions::BitBtn1Click() {
    // If the key cannot be opened, nothing is written, and the dialog still closes.
    if (const std::unique_ptr<AutostartKey> reg = ctx_.svc.autostart.Open()) {
        if (!CStartWithWin.Checked) {
            reg->DeleteValue(kRunValueName);
        } else if (const FileResult written = reg->WriteRunEntry(kRunValueName, ctx_.app.ExePath); !written.ok) {
            // The reason follows ". " only when there is one, for example "Failed to set data for
            // 'Keyvane'. Access denied".
            const std::string why = written.reason.empty() ? "" : ". " + written.reason;
            // Throwing skips Close(), so the dialog stays open with the box as the user set it.
            throw Error(std::string("Failed to set data for '") + kRunValueName + "'" + why);
        }
    }
    Close();
}

void TFOptions::Button1Click() {
    if (!ctx_.svc.gui.ExecuteSave(SaveDialog1)) return;
    FMain->List.Export(SaveDialog1.FileName);
}

void TFOptions::Button2Click() {
    if (!ctx_.svc.gui.ExecuteOpen(OpenDialog1)) return;
    const std::optional<ShortcutList::KeptBroken> kept = FMain->List.Import(OpenDialog1.FileName);
    // Import returns a value only when the old list file could not be loaded and was kept aside;
    // otherwise no box is shown.
    if (!kept) return;
    ctx_.svc.gui.MessageBox("The list file \"" + FMain->List.Path() + "\" could not be loaded (" + kept->reason +
                                "). It was kept as \"" + kept->path + "\", and the imported shortcuts took its place.",
                            "Keyvane", mb::Ok | mb::IconWarning);
}

}  // namespace keyvane
