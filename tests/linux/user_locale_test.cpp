// The user's locale as the list loader meets it.
#include <gtest/gtest.h>

#include "fakes.h"
#include "list_io.h"
#include "platform/linux/files.h"
#include "platform/linux/user_locale.h"
#include "store/table.h"

namespace keyvane {
namespace {

using test::TempDir;

// A list written by hand in a UTF-8 editor has no mark; one from Windows is Windows-1252.
TEST(LinuxLocale, ListsWithoutAMarkAreUtf8WhenValidAndWindows1252Otherwise) {
    TempDir dir;
    PosixFileOps files;
    QtLocale locale;
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"\"\",K,Caf\xC3\xA9 \xE2\x82\xAC\r\n", "Caf\u00E9 \u20AC"},
        {"\"\",K,Caf\xE9 \x80\r\n", "Caf\u00E9 \u20AC"},
    };
    for (const auto& c : cases) {
        ShortcutTable t;
        test::LoadList(t, dir.Write("shortcut.list", c.line), files, locale);
        EXPECT_EQ(t.Cell(2, 1), c.name) << c.line;
    }
}

}  // namespace
}  // namespace keyvane
