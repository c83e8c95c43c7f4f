// Control state of the window classes. Views copy widget values in before a handler runs
// and copy this state back to the widgets after it; handlers never touch a widget.
#pragma once

#include <string>
#include <vector>

#include "platform/services.h"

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
    void SelectMatching(const std::string& text);
};

struct Button {
    std::string Caption;
    bool Enabled = true;
};

struct Context;

// Base of the four window classes; one instance each for the whole run.
class Form {
public:
    Form(Context& ctx, std::string caption) : ctx_(ctx), Caption(std::move(caption)) {}
    virtual ~Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Ends the form's modal loop (the last step of an OK handler).
    void Close();
    // Views use it to run handlers under Guarded().
    Context& Ctx() { return ctx_; }

protected:
    Context& ctx_;

public:
    std::string Caption;
};

}  // namespace keyvane
