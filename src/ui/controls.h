// Control state of the window classes. Views copy widget values in before a handler runs
// and copy this state back to the widgets after it; handlers never touch a widget.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"
#include "store/table.h"

namespace keyvane {

struct Edit {
    std::string Text;
};

struct CheckBox {
    std::string Caption;
    bool Checked = false;
};

struct ComboBox {
    std::vector<std::string> Items;
    int ItemIndex = -1;
    std::string Text() const {
        return ItemIndex >= 0 && ItemIndex < static_cast<int>(Items.size()) ? Items[static_cast<size_t>(ItemIndex)]
                                                                            : std::string();
    }
    // Selects the item equal to `text` ignoring letter case, or nothing.
    void SelectMatching(std::string_view text);
};

struct Button {
    std::string Caption;
    bool Enabled = true;
    bool Visible = true;
};

// The string grid: shows a shortcut table, which it does not own, and has a selected row,
// never the header row.
struct StringGrid {
    ShortcutTable& Table;
    int Row = 1;
    // Brings the selected row back into the table after the table lost rows.
    void ClampRow();
};

struct MenuItem {
    std::string Caption;
};

struct Context;
class TFShortcut;
class TFOptions;
class TFAbout;

// Base of the four window classes; one instance each for the whole run.
class Form {
public:
    Form(Context& ctx, std::string caption) : ctx_(ctx), Caption(std::move(caption)) {}
    virtual ~Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Views use it to run handlers under Guarded().
    Context& Ctx() { return ctx_; }

protected:
    Context& ctx_;

public:
    std::string Caption;
};

// What a GUI implements to find the view of a modal form: one overload per dialog class, so
// that a dialog class without a view in some GUI breaks that GUI's build.
class ModalFormVisitor {
public:
    virtual void Visit(TFShortcut& form) = 0;
    virtual void Visit(TFOptions& form) = 0;
    virtual void Visit(TFAbout& form) = 0;

protected:
    ~ModalFormVisitor() = default;
};

// A form that is shown modally: the three dialogs. The main window is never modal.
class ModalForm : public Form {
public:
    using Form::Form;

    // Ends the form's modal loop (the last step of an OK handler).
    void Close();
    // Calls the visitor's overload for the form's own class.
    virtual void Accept(ModalFormVisitor& visitor) = 0;
};

}  // namespace keyvane
