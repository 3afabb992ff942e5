/*
 * Runs modal dialogs through one replaceable call: run_dialog gives the dialog to the installed
 * hook and falls back on exec while that hook is empty.
 */
#include "platform/window/dialog_script.h"

#include <QDialog>

namespace ov::platform::window {

namespace {
hooks::DialogHook& dialog_hook() {
  static hooks::DialogHook hook;
  return hook;
}
}  // namespace

int run_dialog(QDialog& dialog) {
  if (const hooks::DialogHook& hook = dialog_hook()) return hook(dialog);
  return dialog.exec();
}

namespace hooks {
void set_dialog(DialogHook hook) { dialog_hook() = std::move(hook); }
const DialogHook& dialog() { return dialog_hook(); }
}  // namespace hooks

}  // namespace ov::platform::window
