/*
 * Implements the parts of the control state that live outside the header: a case-insensitive combo
 * box selection, clamping the grid's selected row, closing a modal form through the GUI service,
 * and building error box text.
 */
#include "ui/controls.h"

#include "ui/context.h"

namespace keyvane {

namespace {
// Folds ASCII only: a to z are raised by 32, so "ctrl" matches "CTRL", while other bytes must be
// equal.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}
}  // namespace

void ComboBox::SelectMatching(std::string_view text) {
    // No match leaves nothing selected. With duplicate items, the first one wins.
    ItemIndex = -1;
    for (size_t i = 0; i < Items.size(); ++i) {
        if (SameIgnoringCase(Items[i], text)) {
            ItemIndex = static_cast<int>(i);
            return;
        }
    }
}

void StringGrid::ClampRow() {
    if (Row >= Table.RowCount()) Row = Table.RowCount() - 1;
    // This runs after the upper clamp, so a table with no data rows still ends at row 1, never at
    // the header.
    if (Row < 1) Row = 1;
}

void ModalForm::Close() { ctx_.svc.gui.CloseForm(*this); }

void ShowErrorBox(Context& ctx, const std::string& message) {
    ctx.svc.gui.MessageBox(ErrorBoxText(message), ctx.app.Title, mb::Ok | mb::IconError);
}

std::string ErrorBoxText(const std::string& message) {
    // A full stop is added unless the text ends in a byte at or below '.'. For example, "Access
    // denied" becomes "Access denied.", while "Done." and "path)" stay as they are.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

}  // namespace keyvane
