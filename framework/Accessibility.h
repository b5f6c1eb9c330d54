#pragma once

// How the program's windows present themselves to assistive technology, beyond what Qt
// gives every widget:
// - a Dialog presents the controls that are shown, and nothing else: hidden controls only
//   carry data, and listed they would read out as empty fields and lists;
// - a combo box is read by its accessible name (or its label's text), with its value as its
//   text and value, on every platform: Qt names a combo box by its value on Linux, so a
//   screen reader announced "9600" where the user needs "Speed".
// Installed once; every window that has such controls calls it before building them.
void installAccessibleInterfaces();
