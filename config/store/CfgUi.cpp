/*
 * Keeps the installed dialog hooks in one function-local static, created empty on first use, so
 * CfgUi can be called before SetCfgUi.
 */
#include "config/store/CfgUi.h"

namespace {

TCfgUi& UiHooks() {
    static TCfgUi ui;
    return ui;
}

} // namespace

void SetCfgUi(TCfgUi ui) {
    UiHooks() = std::move(ui);
}

const TCfgUi& CfgUi() {
    return UiHooks();
}
