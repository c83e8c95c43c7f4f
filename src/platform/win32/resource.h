// Resource numbers shared by keyvane.rc and the views.
#pragma once

#define IDI_KEYVANE 1
#define IDI_ADD 101
#define IDI_EDIT 102
#define IDI_DELETE 103
#define IDI_OPTIONS 104
#define IDI_ABOUT 105
#define IDI_EXIT 106
