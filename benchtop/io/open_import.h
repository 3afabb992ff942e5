// Test seams of opening and importing: the PDB loading dialog (dialog 426)
// reports each model it loaded, and its button can be pressed from there.
#pragma once

#include <functional>

class QDialog;

namespace ov::benchtop {

class CPdbLoadDlg;

namespace hooks {
// Called in the PDB loading dialog after each model with the number loaded
// so far; empty (the default) for none.
void set_pdb_model_loaded(std::function<void(CPdbLoadDlg&, int count)> hook);
// Presses the dialog's button ("Cancel"): loading stops, the models read
// so far stay.
void press_pdb_button(CPdbLoadDlg& dialog);
// The dialog as a widget (for its controls and a screen picture).
QDialog& pdb_dialog_widget(CPdbLoadDlg& dialog);
}  // namespace hooks

}  // namespace ov::benchtop
