/*
 * Keeps a help context number as a dynamic property of a window and finds it again from any widget
 * inside that window.
 */
#include "dialogs/HelpContext.h"

#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* helpContextProperty = "kelvoHelpContext";

} // namespace

void SetHelpContext(QWidget* window, uint32_t context) {
    window->setProperty(helpContextProperty, QVariant::fromValue(context));
}

uint32_t HelpContextOf(const QWidget* widget) {
    const QVariant context = widget->window()->property(helpContextProperty);
    return context.isValid() ? context.value<uint32_t>() : 0;
}
