#include "ui/shortcut.h"

#include "store/text.h"
#include "ui/globals.h"
#include "ui/main.h"
#include "watcher/keys.h"

namespace keyvane {

TFShortcut::TFShortcut(Context& ctx) : ModalForm(ctx, "Add shortcut") {
    CStartup.Items = {"Normal", "Maximized", "Minimized"};
    CStartup.ItemIndex = 0;
    int count = 0;
    const std::string* names = KeyNames(count);
    CKey.Items.assign(names, names + count);
    CKey.ItemIndex = 0;
}

void TFShortcut::BitBtn1Click() {
    Gui& gui = ctx_.svc.gui;
    if (TrimControls(EName.Text).empty()) {
        gui.MessageBox("Name cannot be empty!", "Error", mb::Ok | mb::IconError);
        return;
    }
    if (TrimControls(EFileName.Text).empty()) {
        gui.MessageBox("Filename cannot be empty!", "Error", mb::Ok | mb::IconError);
        return;
    }
    if (!ctx_.svc.files.FileExists(EFileName.Text)) {
        gui.MessageBox("Filename is not valid! Please input existing filename!", EFileName.Text,
                       mb::Ok | mb::IconError);
        return;
    }

    TFMain& main = *FMain;
    ShortcutList& list = main.List;
    // A list changed outside while the dialog was open is loaded first: an add goes to the
    // end of that list, an edit only to its own row, unchanged.
    list.CatchUp();
    ShortcutTable& t = main.SG1.Table;
    int r = main.SG1.Row;
    if (AddMode) {
        if (!t.Cell(col::Shortcut, t.RowCount() - 1).empty()) t.AppendRow();
        r = t.RowCount() - 1;
    } else {
        r = list.FindRow(EditedRow, r);
        if (r == 0) {
            gui.MessageBox("This shortcut was changed or removed outside Keyvane! Your changes were not saved.",
                           "Error", mb::Ok | mb::IconError);
            Close();  // nothing left to edit; Add... still shows what was typed
            return;
        }
        main.SG1.Row = r;
    }
    const Modifiers mods{RShift.Checked, RAlt.Checked, RCtrl.Checked, RWin.Checked};
    const std::string suffix(kCenterSuffix);
    list.WriteRow(r, {ShortcutText(mods, CKey.Text()), EName.Text + suffix, EFileName.Text, EParameters.Text,
                      CStartup.Text() + suffix, mods.shift ? "1" : "0", mods.alt ? "1" : "0", mods.ctrl ? "1" : "0",
                      mods.win ? "1" : "0", CKey.Text()});
    AddMode = true;
    list.Save();
    Close();
}

void TFShortcut::EFileNameClickBtn() {
    FileDialog dialog;
    dialog.FileName = EFileName.Text;
    if (ctx_.svc.gui.ExecuteOpen(dialog)) EFileName.Text = dialog.FileName;
}

}  // namespace keyvane
