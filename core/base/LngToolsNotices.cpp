/*
 * Each function looks its text up through LngStr first, so a missing item fails before a box
 * appears.
 */
#include "core/base/LngTools.h"

void ShowErrorLng(int32_t n, HWND owner) {
    ShowError(LngStr(n), owner);
}

void ShowInfoLng(int32_t n, HWND owner) {
    ShowInfo(LngStr(n), owner);
}

bool ConfirmLng(int32_t n, HWND owner) {
    return AskYesNo(LngStr(n), owner);
}

bool OkCancelLng(int32_t n, HWND owner) {
    return AskOkCancel(LngStr(n), owner);
}
