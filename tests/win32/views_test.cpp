// The Win32 views against the real window manager (under Wine in this build's tests): a
// window or dialog that the system cannot make is an error with the system's reason, never a
// silent skip, and leaves no window behind; the grid's designed look, read from its state.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakes.h"
#include "list_builder.h"
#include "keyvane_version.h"
#include "platform/win32/dialog.h"
#include "platform/win32/gui.h"
#include "platform/win32/main_view.h"
#include "store/error.h"
#include "ui/about.h"
#include "ui/layout.h"
#include "ui/main.h"

namespace keyvane {
namespace {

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
    void Load() override {}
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
    std::string list_ =
        dir.Write("shortcut.list", test::ListFile({test::ListRow("One", dir.Path("one.exe")).Key("A"),
                                                   test::ListRow("Two", dir.Path("two.exe")).Key("B"),
                                                   test::ListRow("Three", dir.Path("3.exe")).Key("C")}));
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
    GridLook() {
        dir.Write("shortcut.list", test::ListFile({test::ListRow("One", dir.Path("one.exe")).Key("A"),
                                                   test::ListRow("Two", dir.Path("two.exe")).Key("B"),
                                                   test::ListRow("Three", dir.Path("three.exe")).Key("C")}));
    }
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
    std::string list_ =
        dir.Write("shortcut.list", test::ListFile({test::ListRow("One", dir.Path("one.exe")).Key("A"),
                                                   test::ListRow("Two", dir.Path("two.exe")).Key("B"),
                                                   test::ListRow("Three", dir.Path("3.exe")).Key("C")}));
    test::FakeServices fake;
    Context ctx{fake.svc, AppInfo{dir.Path("keyvane.exe"), dir.Path(), "keyvane", {"x"}, test::kSep}};
    TFMain main{ctx};
    win::MainView view{GetModuleHandleW(nullptr), main};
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
    grid.Sync();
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
    grid.Sync();
    EXPECT_EQ(columns(), 8);
    main.SG1.Table.WidenTo(1000000);
    grid.Sync();
    EXPECT_EQ(columns(), 6 + layout::kMaxShownExtraColumns);
}

}  // namespace
}  // namespace keyvane
