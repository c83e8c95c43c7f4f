/*
 * Runs the program from start to end. It gathers the executable's paths, title, arguments and an
 * environment switch, then takes the single-instance lock and checks the list folder. After that
 * it builds the four windows and runs the message loop. Errors that escape the windows are shown
 * in an error box instead of leaving this function.
 */
#include "startup/startup.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include "startup/cmdline.h"
#include "store/error.h"
#include "ui/about.h"
#include "ui/globals.h"
#include "ui/main.h"
#include "ui/options.h"
#include "ui/shortcut.h"

namespace keyvane {

std::string AccessDeniedMessage(const std::string& folder, char sep) {
    return "Please run the application as Administrator or ask your Administrator to give you read/write "
           "permisions on \"" +
           folder + sep + "\" folder.";
}

namespace {

AppInfo ReadAppInfo(System& system) {
    AppInfo app;
    app.Sep = system.PathSeparator();
    app.ExePath = system.ExePath();
    app.Folder = system.ListFolder();
    // A system that names no list folder uses the executable's folder.
    if (app.Folder.empty()) app.Folder = ProgramFolder(app.ExePath, app.Sep);
    app.Title = ProgramTitle(app.ExePath, app.Sep);
    app.Args = system.Args();
    const char* shared = std::getenv("KEYVANE_SHARED_LIST");
    // Any set value other than empty or "0" turns the shared list on, so "false" does too.
    app.SharedList = shared != nullptr && *shared != '\0' && std::string_view(shared) != "0";
    return app;
}

// Creates the windows in their order, runs the loop, and destroys them in reverse order.
void RunWindows(Context& ctx) {
    struct Globals {
        // Declared before the windows, it is destroyed after them, including when construction or
        // the loop throws. The global pointers are reset only then.
        ~Globals() { FMain = nullptr, FShortcut = nullptr, FAbout = nullptr, FOptions = nullptr; }
    } resetGlobals;
    auto main = std::make_unique<TFMain>(ctx);
    // Each global is set right after its window is made, before the next window's constructor
    // runs.
    FMain = main.get();
    auto editor = std::make_unique<TFShortcut>(ctx);
    FShortcut = editor.get();
    auto about = std::make_unique<TFAbout>(ctx);
    FAbout = about.get();
    auto options = std::make_unique<TFOptions>(ctx);
    FOptions = options.get();
    ctx.svc.gui.Run(*main);
}

}  // namespace

int RunKeyvane(Services& svc) {
    Context ctx{svc, ReadAppInfo(svc.system)};
    Gui& gui = svc.gui;

    std::string failure;
    switch (svc.system.AcquireInstanceLock(failure)) {
        // A failed lock is reported but does not stop the run, unlike an existing one.
        case System::Lock::Failed:  // run on without the lock
            gui.MessageBox(failure, ctx.app.Title, mb::Ok);
            break;
        case System::Lock::AlreadyExists:
            gui.MessageBox("Application is already running!", "Keyvane", mb::Ok | mb::IconError);
            return -1;
        case System::Lock::Created:
            break;
    }

    if (!svc.system.CanAccessFolder(ctx.app.Folder)) {
        gui.MessageBox(AccessDeniedMessage(ctx.app.Folder, ctx.app.Sep), "Keyvane - access denied",
                       mb::Ok | mb::IconError);
        svc.system.Exit(-1);
    }

    try {
        RunWindows(ctx);
    } catch (const Error& e) {
        ShowErrorBox(ctx, e.what());
    } catch (...) {  // any other error is reported with an empty message
        ShowErrorBox(ctx, "");
    }
    // Window errors are shown here, so the exit code is 0 whether or not one occurred.
    return 0;
}

}  // namespace keyvane
