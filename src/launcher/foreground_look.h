#pragma once

// How the launcher's foreground window looks: its insets on the main picture, the places of its
// controls, the looks of its labels and buttons, and its shape, all in design pixels times the
// interface scale. The foreground applies them; so does the gallery's picture of the launcher.

#include <windows.h>

#include "ui/custom_label.h"
#include "ui/dialog_base.h"
#include "ui/skin_button.h"

// Margins between the main picture's edges and the foreground.
void SetForegroundInsets(CDialogBase* foreground);

// Moves the controls (progress bar, status label, tips label, minimise and close buttons) to
// their places in the foreground's client area.
void PlaceForegroundControls(HWND progressBar, HWND statusLabel, HWND tipsLabel, HWND minimizeButton,
                             HWND closeButton);

// The labels' fonts, colours and alignments, and the buttons' pictures.
void StyleForegroundControls(CCustomLabel* statusLabel, CCustomLabel* tipsLabel, CSkinButton* minimizeButton,
                             CSkinButton* closeButton);

// A 640 x 240 rectangle with a small triangle pointing right between heights 170 and 221, so the
// picture's translucent rim outside it stays the picture's.
void ApplyForegroundShape(HWND foreground);
