// Modal dialogs of the programs' own making run through one call, so that a
// test or a script fills and answers them in place of a user.
#pragma once

#include <functional>

class QDialog;

namespace ov::platform::window {

// Runs the dialog modally (exec) and returns its result (QDialog::Accepted
// or Rejected); with a hook installed the hook answers it instead.
int run_dialog(QDialog& dialog);

namespace hooks {
// Answers every dialog of run_dialog: it may fill the dialog's controls,
// press its buttons or call done(); the return value is the result.  Empty
// puts the real dialog back.
using DialogHook = std::function<int(QDialog& dialog)>;
void set_dialog(DialogHook hook);
const DialogHook& dialog();
}  // namespace hooks

}  // namespace ov::platform::window
