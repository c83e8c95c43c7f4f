// The Win32 views against the real window manager (under Wine in this build's tests): a
// window or dialog that the system cannot make is an error with the system's reason, never a
// silent skip, and leaves no window behind; the grid's designed look, read from its state.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "fakes.h"
#include "keyvane_version.h"
#include "list_builder.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/views/dialog.h"
#include "platform/win32/views/editor_view.h"
#include "platform/win32/views/gui.h"
#include "platform/win32/views/main_view.h"
#include "store/error.h"
#include "ui/about.h"
#include "ui/globals.h"
#include "ui/layout.h"
#include "ui/main.h"
#include "ui/shortcut.h"

namespace keyvane {
namespace {

// A list of three rows in the folder, each of its own program and key.
std::string WriteThreeRows(test::TempDir& dir) {
    return dir.Write("shortcut.list", test::ListFile({test::ListRow("One", dir.Path("one.exe")).Key("A"),
                                                      test::ListRow("Two", dir.Path("two.exe")).Key("B"),
                                                      test::ListRow("Three", dir.Path("3.exe")).Key("C")}));
}

std::string ErrorOf(const std::function<void()>& make) {
    try {
        make();
    } catch (const Error& e) {
        return e.what();
    }
    return "<no error>";
}

// What failed, then a reason from the system.
void ExpectCreationError(const std::string& message, const std::string& what) {
    EXPECT_EQ(message.rfind(what + ". ", 0), 0u) << message;
    EXPECT_GT(message.size(), what.size() + 2) << "no reason: " << message;
}

// A dialog with a control of a class that does not exist.
class BrokenDialog : public win::DialogView {
public:
    explicit BrokenDialog(TFAbout& form) : DialogView(GetModuleHandleW(nullptr), form, layout::kAboutClient) {}
    void Store() override {}

protected:
    void Build() override { Add(L"KeyvaneNoSuchClass", L"", WS_TABSTOP, 100); }
    void Layout() override {}
    void Mirror() override {}
    void Command(int, int) override {}
};

TEST(Win32Views, ADialogWhoseControlCannotBeMadeRaisesAndLeavesNoWindow) {
    test::FakeServices fake;
    Context ctx{fake.svc, AppInfo{}};
    TFAbout about(ctx);
    BrokenDialog view(about);
    ExpectCreationError(ErrorOf([&] { view.Create(nullptr); }), "Cannot create control 100 (KeyvaneNoSuchClass)");
    EXPECT_EQ(view.Hwnd(), nullptr);
    EXPECT_EQ(FindWindowW(nullptr, L"About"), nullptr);
}

// Wine, like 64-bit Windows for some callbacks, swallows a fault raised inside a window
// procedure; a vectored handler still sees it.
int g_accessViolations = 0;
LONG CALLBACK CountAccessViolations(EXCEPTION_POINTERS* e) {
    if (e->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) ++g_accessViolations;
    return EXCEPTION_CONTINUE_SEARCH;
}

// Closing the editor destroys its focused Name field, which tells the dialog it lost the focus:
// that must not reach the view whose derived part is already gone.
TEST(Win32Views, ADialogClosedWithAFocusedFieldFaultsNowhere) {
    test::FakeServices fake;
    Context ctx{fake.svc, AppInfo{}};
    TFShortcut editor(ctx);
    g_accessViolations = 0;
    const PVOID handler = AddVectoredExceptionHandler(1, CountAccessViolations);
    for (int i = 0; i < 3; ++i) {
        win::EditorView view(GetModuleHandleW(nullptr), editor);
        view.Create(nullptr);
        ASSERT_NE(GetFocus(), nullptr);
    }
    RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(g_accessViolations, 0);
}

LRESULT CALLBACK RefuseCreation(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return msg == WM_NCCREATE ? FALSE : DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(Win32Views, AMainWindowThatCannotBeMadeRaisesFromRun) {
    // The main window's class, taken beforehand by one whose windows refuse to be made.
    const HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RefuseCreation;
    wc.hInstance = inst;
    wc.lpszClassName = L"KeyvaneMain";
    ASSERT_NE(RegisterClassExW(&wc), 0);

    test::TempDir dir;
    std::string list_ = WriteThreeRows(dir);
    test::FakeServices fake;
    Context ctx{fake.svc, AppInfo{dir.Path("keyvane.exe"), dir.Path(), "keyvane", {}, test::kSep}};
    TFMain main(ctx);
    Win32Gui gui(inst);
    const std::string message = ErrorOf([&] { gui.Run(main); });
    UnregisterClassW(L"KeyvaneMain", inst);
    ExpectCreationError(message, "Cannot create the main window");
    EXPECT_EQ(FindWindowW(nullptr, L"Keyvane " KEYVANE_VERSION), nullptr);
}

// The main window over a list of three rows, with the grid as the user sees it.
class GridLook : public testing::Test {
protected:
    // The middle of a cell, in the list's client coordinates.
    static LPARAM At(HWND list, int item, int subItem) {
        RECT rc{};
        ListView_GetSubItemRect(list, item, subItem, LVIR_BOUNDS, &rc);
        return MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
    static LONG Weight(HFONT font) {
        LOGFONTW lf{};
        GetObjectW(font, sizeof lf, &lf);
        return lf.lfWeight;
    }
    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }

    test::TempDir dir;
    std::string list_ = WriteThreeRows(dir);
    test::FakeServices fake;
    Context ctx{fake.svc, AppInfo{dir.Path("keyvane.exe"), dir.Path(), "keyvane", {"x"}, test::kSep}};
    TFMain main{ctx};
    win::MainView view{GetModuleHandleW(nullptr), main, nullptr};
    win::GridView& grid = view.Grid();
    HWND list = grid.Hwnd();
};

TEST_F(GridLook, TheRowUnderTheMouseIsHotAndTheClickedCellIsBold) {
    ASSERT_EQ(ListView_GetItemCount(list), 3);
    EXPECT_EQ(grid.HotRow(), -1);
    SendMessageW(list, WM_MOUSEMOVE, 0, At(list, 2, 4));
    EXPECT_EQ(grid.HotRow(), 2);
    SendMessageW(list, WM_MOUSEMOVE, 0, At(list, 1, 0));
    EXPECT_EQ(grid.HotRow(), 1) << "the icon cell belongs to its row";
    SendMessageW(list, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(grid.HotRow(), -1);

    // A click on row 3, column 3: the button's release is queued first, as the list waits
    // for it to tell a click from a drag.
    PostMessageW(list, WM_LBUTTONUP, 0, At(list, 2, 3));
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, At(list, 2, 3));
    Pump();
    EXPECT_EQ(main.SG1.Row, 3);
    EXPECT_EQ(grid.ActiveColumn(), 3);
    EXPECT_EQ(Weight(grid.CellFont(2, 3)), FW_BOLD);
    EXPECT_EQ(Weight(grid.CellFont(2, 2)), FW_NORMAL) << "only the active cell";
    EXPECT_EQ(Weight(grid.CellFont(1, 3)), FW_NORMAL) << "only in the current row";

    // The arrow keys move the active cell along the row, within the grid's columns.
    SendMessageW(list, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(grid.ActiveColumn(), 2);
    for (int i = 0; i < 8; ++i) SendMessageW(list, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(grid.ActiveColumn(), 5);
    main.SG1.Table.Write(col::Name, 1, "Changed" + test::kS);
    main.SG1.Row = 1;
    grid.Mirror();
    EXPECT_EQ(Weight(grid.CellFont(0, 5)), FW_BOLD) << "the active cell follows the row, and survives a redraw";
}

// The rows' icons take the size of the system's small icons at the window's DPI (20 and 24
// pixels at 125 % and 150 %), drawn from a system image list of that size where there is
// one, else scaled down from a larger one: never a 16-pixel icon stretched.
TEST_F(GridLook, IconsAreSizedForTheWindowsDpi) {
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0));
    for (const UINT dpi : {96u, 120u, 144u}) {
        grid.SetDpi(win::Dpi{dpi}, font);
        EXPECT_EQ(grid.IconSize(), GetSystemMetricsForDpi(SM_CXSMICON, dpi)) << dpi;
        EXPECT_GE(grid.IconSize(), MulDiv(16, static_cast<int>(dpi), 96)) << dpi;
        RECT row{};
        ListView_GetItemRect(list, 0, &row, LVIR_BOUNDS);
        EXPECT_GT(row.bottom - row.top, grid.IconSize()) << "a row leaves room around its icon at " << dpi;
    }
    EXPECT_EQ(grid.ActiveColumn(), 0);
}

// A line of a million commas: the grid shows the first extra columns, the table keeps all.
TEST_F(GridLook, ExtraColumnsFollowColumnFiveUpToTheirLimit) {
    const auto columns = [&] { return Header_GetItemCount(ListView_GetHeader(list)); };
    EXPECT_EQ(columns(), 6);
    main.SG1.Table.WidenTo(13);
    grid.Mirror();
    EXPECT_EQ(columns(), 8);
    main.SG1.Table.WidenTo(1000000);
    grid.Mirror();
    EXPECT_EQ(columns(), 6 + layout::kMaxShownExtraColumns);
}

// A double-click anywhere in the grid edits the selected row, on the header row as in the
// rows; one on a divider between two header cells sizes that column to its contents instead.
TEST_F(GridLook, ADoubleClickOnTheHeaderRowEditsAndOneOnADividerSizesTheColumn) {
    TFShortcut editor(ctx);
    FShortcut = &editor;
    HWND header = ListView_GetHeader(list);
    const auto cell = [&](int column) {
        RECT r{};
        Header_GetItemRect(header, column, &r);
        return r;
    };
    // What a double-click there opened: the name in the editor, or "nothing".
    const auto doubleClick = [&](HWND target, LPARAM at) {
        const size_t before = fake.gui.modals.size();
        PostMessageW(target, WM_LBUTTONUP, 0, at);  // the first click, as in the test above
        SendMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
        Pump();
        SendMessageW(target, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        SendMessageW(target, WM_LBUTTONUP, 0, at);
        Pump();
        return fake.gui.modals.size() == before ? std::string("nothing") : editor.EName.Text;
    };
    const auto middle = [](RECT r) { return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2); };

    main.SG1.Row = 2;
    grid.Mirror();
    EXPECT_EQ(doubleClick(header, middle(cell(3))), "Two") << "a header cell edits the selected row";
    EXPECT_EQ(doubleClick(header, middle(cell(layout::kStretchColumn))), "Two");
    EXPECT_EQ(doubleClick(list, At(list, 0, 3)), "One") << "a row edits that row";
    EXPECT_EQ(main.SG1.Row, 1);

    ListView_SetColumnWidth(list, 1, 300);
    const RECT wide = cell(1);
    EXPECT_EQ(doubleClick(header, MAKELPARAM(wide.right - 1, (wide.top + wide.bottom) / 2)), "nothing")
        << "a divider is not the header row's cell";
    EXPECT_LT(ListView_GetColumnWidth(list, 1), 300) << "the column left of the divider takes its contents' width";
    FShortcut = nullptr;
}

// The program's keyboard, counting the ticks: each one refreshes it once when it launches
// nothing.
class CountingKeyboard : public Win32Keyboard {
public:
    int refreshes = 0;
    void Refresh() override { ++refreshes; }
};

void Send(std::initializer_list<WORD> vks, bool down) {
    std::vector<INPUT> input;
    for (const WORD vk : vks) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
        i.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        i.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        input.push_back(i);
    }
    SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

// A script run by a timer of the test's own inside the program's message loop: each step
// waits for its condition, then acts.
std::function<void()> g_step;
void CALLBACK Step(HWND, UINT, UINT_PTR, DWORD) { g_step(); }

// Asleep while no key is down: after the tick of the start the main window's timer stops,
// and a key that goes down wakes it through raw keyboard input for a tick at once.
TEST(Win32Views, NoTimerRunsWhileNoKeyIsDownAndAShortcutFiresWithinOneTick) {
    test::TempDir dir;
    dir.Write("shortcut.list", test::ListFile({test::ListRow("Probe", "C:\\probe.exe").Flags("0010").Key("K")}));
    test::FakeServices fake;
    CountingKeyboard keys;
    Win32Gui gui(GetModuleHandleW(nullptr), &keys);
    Keyboard keyboard(keys);
    Services svc{gui,        keyboard,       fake.pauser, fake.shell, fake.icons,
                 fake.files, fake.autostart, fake.locale, fake.system};
    Context ctx{svc, AppInfo{dir.Path("keyvane.exe"), dir.Path(), "keyvane", {"x"}, test::kSep}};
    TFMain main(ctx);

    enum { kStarting, kAsleep, kPressed, kDone } phase = kStarting;
    int asleepAt = 0, quietSteps = 0, ticksBeforePress = -1, tickOfLaunch = -1, steps = 0;
    bool slept = false;
    fake.shell.onOpen = [&] {
        tickOfLaunch = keys.refreshes;
        Send({'K', VK_LCONTROL}, false);
    };
    g_step = [&] {
        const win::MainView* view = gui.View();
        if (++steps > 1000 || view == nullptr) return gui.Terminate();  // 20 s: a hang fails, not blocks
        switch (phase) {
            case kStarting:
                if (keys.refreshes >= 1 && !view->Ticking()) phase = kAsleep, asleepAt = keys.refreshes;
                break;
            case kAsleep:  // a while with no key down: no tick may come
                if (++quietSteps < 15) break;
                slept = keys.refreshes == asleepAt && !view->Ticking();
                ticksBeforePress = keys.refreshes;
                Send({VK_LCONTROL, 'K'}, true);
                phase = kPressed;
                break;
            case kPressed:
                if (!fake.shell.launches.empty() && !view->Ticking()) phase = kDone, gui.Terminate();
                break;
            case kDone:
                break;
        }
    };
    const UINT_PTR script = SetTimer(nullptr, 0, 20, Step);
    gui.Run(main);
    KillTimer(nullptr, script);
    Send({'K', VK_LCONTROL}, false);
    EXPECT_EQ(phase, kDone);
    EXPECT_TRUE(slept) << "ticks ran while no key was down";
    ASSERT_EQ(fake.shell.launches.size(), 1u);
    EXPECT_EQ(tickOfLaunch, ticksBeforePress + 1) << "the first tick after the key went down launches";
}

}  // namespace
}  // namespace keyvane
