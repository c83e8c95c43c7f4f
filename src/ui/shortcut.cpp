/*
 * The shortcut editor adds a row or edits one. Before showing it, the main window sets AddMode,
 * and for an edit also EditedRow and the controls. OK checks the input, builds the row's texts,
 * writes them inside list.Change, and closes. The constructor fills the startup and key combo
 * boxes and selects their first items.
 */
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
    // The checks run in order. Each failure shows a box and returns without closing, so the input
    // can be corrected. Trimming is used only for this emptiness test; the text is stored as
    // typed.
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
    ShortcutTable& t = main.SG1.Table;
    // These are copied before the change, since a load inside it can clamp SG1.Row.
    const bool adding = AddMode;
    const int hint = main.SG1.Row;
    const Modifiers mods{RShift.Checked, RAlt.Checked, RCtrl.Checked, RWin.Checked};
    const std::string suffix(kCenterSuffix);
    const ShortcutList::RowTexts texts{ShortcutText(mods, CKey.Text()),
                                       EName.Text + suffix,
                                       EFileName.Text,
                                       EParameters.Text,
                                       CStartup.Text() + suffix,
                                       mods.shift ? "1" : "0",
                                       mods.alt ? "1" : "0",
                                       mods.ctrl ? "1" : "0",
                                       mods.win ? "1" : "0",
                                       CKey.Text()};
    // Made on the list as it is on disk, loaded first when it was changed outside: an add
    // goes to the end of that list, an edit only to its own row, unchanged.
    list.Change([&] {
        int r = 0;
        if (adding) {
            // A last row with an empty shortcut cell is filled instead of appending another.
            if (!t.Cell(col::Shortcut, t.RowCount() - 1).empty()) t.AppendRow();
            r = t.RowCount() - 1;
        } else {
            r = list.FindRow(EditedRow, hint);
            // FindRow gives 0, the header row, when the edited row's cells no longer match any
            // row.
            if (r == 0) {
                gui.MessageBox("This shortcut was changed or removed outside Keyvane! Your changes were not saved.",
                               "Error", mb::Ok | mb::IconError);
                return false;
            }
            main.SG1.Row = r;
        }
        list.WriteRow(r, texts);
        // Only a successful write returns the form to add mode.
        AddMode = true;
        return true;
    });
    // This runs whether or not the change was written.
    Close();  // saved, or nothing left to edit; Add... still shows what was typed
}

void TFShortcut::EFileNameClickBtn() {
    FileDialog dialog;
    dialog.FileName = EFileName.Text;
    // A cancelled dialog leaves the typed file name as it was.
    if (ctx_.svc.gui.ExecuteOpen(dialog)) EFileName.Text = dialog.FileName;
}

}  // namespace keyvane
