#pragma once
// Joins the options to the main window: the options store is loaded and applied when the
// window joins (option bits, auto-save, tools, search folders, colour scheme listeners),
// "&Options..." shows the "Preferences" dialog and takes its options over when applied,
// Ctrl+J expands the code template named by the word before the caret, and the
// auto-correct pairs correct a word when a blank or a punctuation key follows it.
// Register with AddShellExtension(JoinOptionsWindows).
class IIdeShell;
class TfrmOptionsDlg;
void JoinOptionsWindows(IIdeShell& shell);
// The dialog that joined `main` (null before).
TfrmOptionsDlg* OptionsDialogOf(IIdeShell& shell);
// Expands the template named by the word before the caret of the active page; false when
// there is no page, no such word or no such template.
bool ExpandCodeTemplateInActivePage(IIdeShell& shell);
