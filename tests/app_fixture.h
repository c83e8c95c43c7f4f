// The four windows over fake services, in a fresh program folder.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "fakes.h"
#include "list_builder.h"
#include "store/text.h"
#include "ui/about.h"
#include "ui/globals.h"
#include "ui/main.h"
#include "ui/options.h"
#include "ui/shortcut.h"

namespace keyvane::test {

// The message of what `f` raises, or "(no error)".
inline std::string ErrorOf(const std::function<void()>& f) {
    // Only std::exception types are caught; anything else thrown propagates.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

struct App {
    TempDir dir;
    FakeServices fake;
    Context ctx{fake.svc, AppInfo{}};
    std::unique_ptr<TFMain> main;
    std::unique_ptr<TFShortcut> editor;
    std::unique_ptr<TFAbout> about;
    std::unique_ptr<TFOptions> options;

    // ctx.app is filled here, before Start builds any window from ctx.
    explicit App(std::vector<std::string> args = {"/other"}) {
        ctx.app.Folder = dir.Path();
        ctx.app.ExePath = dir.Path("keyvane.exe");
        ctx.app.Title = "keyvane";
        ctx.app.Sep = kSep;
        ctx.app.Args = std::move(args);
    }
    // Builds the windows in start-up order, with a list file written first when given.
    App& Start(const std::string& listBytes = "") {
        // An empty `listBytes` writes no file, so the fresh folder has no list file.
        if (!listBytes.empty()) dir.Write("shortcut.list", listBytes);
        // The windows are built in the order main, editor, About, Options, and each global pointer
        // is set as soon as its window exists.
        main = std::make_unique<TFMain>(ctx);
        FMain = main.get();
        editor = std::make_unique<TFShortcut>(ctx);
        FShortcut = editor.get();
        about = std::make_unique<TFAbout>(ctx);
        FAbout = about.get();
        options = std::make_unique<TFOptions>(ctx);
        FOptions = options.get();
        return *this;
    }
    ~App() {
        // Windows are destroyed in reverse order and the globals are cleared, so no global points
        // at a destroyed window.
        options.reset(), about.reset(), editor.reset(), main.reset();
        FMain = nullptr, FShortcut = nullptr, FAbout = nullptr, FOptions = nullptr;
    }
    ShortcutTable& Table() { return main->SG1.Table; }
    std::string List() { return dir.Read("shortcut.list"); }
    // Fills the editor as a user would.
    void Type(const std::string& name, const std::string& file, const std::string& params = "",
              Modifiers m = {false, false, true, false}, const std::string& key = "N") {
        editor->EName.Text = name;
        editor->EFileName.Text = file;
        editor->EParameters.Text = params;
        editor->RShift.Checked = m.shift, editor->RAlt.Checked = m.alt;
        editor->RCtrl.Checked = m.ctrl, editor->RWin.Checked = m.win;
        // The key combo is set by matching the key text.
        editor->CKey.SelectMatching(key);
    }
    // "Add...", type, OK.
    void Add(const std::string& name, const std::string& file, const std::string& key = "N") {
        // The fake GUI runs this script when the editor is shown modally. name, file and key are
        // copied into the lambda, while `&` gives it the fixture for Type and editor.
        fake.gui.modalScript[editor.get()] = [&, name, file, key] {
            Type(name, file, "", {false, false, true, false}, key);
            editor->BitBtn1Click();
        };
        main->AdvToolBarButton1Click();
        // Removed so that later modal shows of the editor do not replay it.
        fake.gui.modalScript.erase(editor.get());
    }
};

}  // namespace keyvane::test
